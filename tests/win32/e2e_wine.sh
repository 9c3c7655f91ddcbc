#!/usr/bin/env bash
# End-to-end test of the Windows intro under Wine, in real X servers (Xvfb) with a PulseAudio null
# sink: the program starts, opens its display (fullscreen on a 640x480x16 screen; the windowed
# fallback on a 1024x768 screen where the mode is refused), draws the scene, plays its song
# through waveOut into the sink, reacts to F1, F12, Escape and a mouse drag, and exits with 0.
#   e2e_wine.sh DUSKWIND_EXE [XMRENDER SONG.xm]
# With the Linux build's xmrender and the song the intro embeds, the song is rendered offline and
# the recording must hold it sample for sample from its first frame, and again from the start
# after F12.
# Needs WINEPREFIX (an initialised prefix). Screenshots, the recording and logs stay in
# $DUSKWIND_E2E_KEEP when that is set. Never pipes wine's output: its server would hold the pipe.
set -uo pipefail

exe=$(readlink -f "$1")
xmrender=${2:-}
song=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:?WINEPREFIX must name an initialised Wine prefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset PULSE_SERVER

W=$(mktemp -d)
chmod 700 "$W"
keep=${DUSKWIND_E2E_KEEP:-}
title='^\[\.dUSKWiND iNTRo\]$'
failures=0
checks=0
xvfbPid="" paPid="" recPid="" appPid=""

log() { echo "[e2e $(date +%T)] $*"; }
check() {  # check DESCRIPTION COMMAND...: one named check, counted
    local what=$1; shift
    checks=$((checks + 1))
    if "$@"; then log "ok: $what"; else log "FAILED: $what"; failures=$((failures + 1)); fi
}

stopPid() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null; return 0; }
# wineserver -k returns before the server has gone; waiting for it keeps the next start from
# meeting a server on its way out.
stopX() {
    wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1
    stopPid "$appPid"; appPid=""
    stopPid "$xvfbPid"; xvfbPid=""
}
cleanup() {
    stopX
    [ -n "$recPid" ] && kill -INT "$recPid" 2>/dev/null && wait "$recPid" 2>/dev/null
    stopPid "$paPid"
    if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$W"/. "$keep"/; fi
    rm -rf "$W"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/e2e_servers.sh"
startX() { startXvfb "$W" "$1"; local ok=$?; xvfbPid=$startedPid; return $ok; }  # startX WxHxD
startRecording() { startRecorder "$W" "$1"; recPid=$startedPid; }  # startRecording FILE

stopRecording() {
    kill -INT "$recPid" 2>/dev/null
    wait "$recPid" 2>/dev/null
    recPid=""
}

launch() {
    launchedAt=$(date +%s.%N)
    wine "$exe" >"$W/wine-$1.log" 2>&1 </dev/null &
    appPid=$!
}

elapsed() { echo "$(date +%s.%N) - $launchedAt" | bc; }

# Waits for a mapped window whose name matches, other than the one given; prints its id.
waitWindow() {  # waitWindow REGEX SECONDS [OLD_ID]
    local id
    for _ in $(seq $(($2 * 10))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "${3:-none}" | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$appPid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

shot() { import -window root "$W/$1.png" 2>/dev/null; }
# Mean brightness of the 640x480 area at the origin of a screenshot, 0..1.
brightness() { convert "$W/$1.png" -crop 640x480+0+0 -colorspace Gray -format '%[fx:mean]' info:; }
notBlack() { [ "$(echo "$(brightness "$1") > 0.02" | bc)" = 1 ]; }

waitExit() {  # waitExit SECONDS: the exit code of the app, or 124 when it does not end in time
    for _ in $(seq $(($1 * 10))); do
        kill -0 "$appPid" 2>/dev/null || { wait "$appPid"; local rc=$?; appPid=""; return $rc; }
        sleep 0.1
    done
    return 124
}

# With no window manager the key goes where the pointer is. The key is held for 200 ms: the intro
# reads its key array once per frame, after draining the queue, so a press and release that
# arrive together (as xdotool's "key" sends them) would cancel out before any frame saw them.
pressKey() {  # pressKey X Y KEY
    xdotool mousemove "$1" "$2" sleep 0.1 keydown "$3" sleep 0.2 keyup "$3"
}
focusKey() { pressKey 320 240 "$1"; }

# ---- fullscreen on a 640x480x16 screen -----------------------------------------------------
fullscreenRun() {
    log "fullscreen: Xvfb 640x480x16"
    startX 640x480x16
    startRecording "$W/fullscreen.wav"
    launch fullscreen
    local id
    id=$(waitWindow "$title" 60) || { check "fullscreen window appears" false; stopX; return; }
    log "window after $(elapsed) s"
    local firstFrame=""
    for _ in $(seq 100); do
        shot first
        if notBlack first; then firstFrame=$(elapsed); break; fi
        sleep 0.1
    done
    log "first frame on screen after ${firstFrame:-never} s"
    echo "${firstFrame:-none}" >"$W/first_frame_seconds"
    check "a frame is drawn" test -n "$firstFrame"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    check "fullscreen window covers 640x480 at 0,0 ($X,$Y ${WIDTH}x$HEIGHT)" \
        test "$X,$Y,$WIDTH,$HEIGHT" = "0,0,640,480"

    sleep 2
    # F1's effect (the optional objects gone, then back) is for the eye: the two screenshots.
    shot fullscreen_details
    check "scene is drawn (brightness $(brightness fullscreen_details))" notBlack fullscreen_details
    focusKey F1
    sleep 1
    shot fullscreen_plain
    check "the scene goes on after F1" notBlack fullscreen_plain
    focusKey F1
    sleep 1

    focusKey F12
    id=$(waitWindow "$title" 20 "$id") || { check "a new, windowed window after F12" false; stopX; return; }
    sleep 2
    shot windowed
    check "windowed scene is drawn" notBlack windowed
    # Drag by (+40, +30) in small steps, so the pointer stays over the window.
    xdotool mousemove 300 200 sleep 0.2 mousedown 1 sleep 0.2
    for step in 1 2 3 4 5 6 7 8; do xdotool mousemove $((300 + step * 5)) $((200 + step * 4 - step / 4 * 2)) sleep 0.05; done
    xdotool mousemove 340 230 sleep 0.3 mouseup 1 sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$id")"
    check "drag moves the window by the cursor's travel ($X,$Y)" test "$X,$Y" = "40,30"
    focusKey F12
    id=$(waitWindow "$title" 20 "$id") || { check "fullscreen again after a second F12" false; stopX; return; }
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$id")"
    check "second F12 returns to fullscreen at 0,0 ($X,$Y)" test "$X,$Y" = "0,0"
    shot fullscreen_again
    check "scene drawn after the second F12" notBlack fullscreen_again

    focusKey Escape
    waitExit 15
    local rc=$?
    check "Escape ends the program with exit code 0 (got $rc)" test "$rc" = 0
    stopRecording
    stopX
}

# ---- the refused mode on a 1024x768 screen: answer Yes, then No ------------------------------
fallbackRun() {
    log "fallback: Xvfb 1024x768x16, where 640x480 is refused"
    startX 1024x768x16
    launch fallback-yes
    local box
    box=$(waitWindow '^xt$' 60) || { check "the fallback question is asked" false; stopX; return; }
    check "the fallback question is asked" true
    shot question
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) sleep 0.2 key Return
    local id
    id=$(waitWindow "$title" 30) || { check "Yes opens the windowed display" false; stopX; return; }
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$id")"
    check "windowed display centred at 192,144 ($X,$Y ${WIDTH}x$HEIGHT)" \
        test "$X,$Y,$WIDTH,$HEIGHT" = "192,144,640,480"
    shot fallback_windowed
    check "scene drawn in the fallback window" \
        test "$(convert "$W/fallback_windowed.png" -crop 640x480+192+144 -colorspace Gray -format '%[fx:mean>0.02]' info:)" = 1
    pressKey 500 400 Escape
    waitExit 15
    local rc=$?
    check "Escape after the fallback exits with 0 (got $rc)" test "$rc" = 0
    wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1

    launch fallback-no
    box=$(waitWindow '^xt$' 60) || { check "the question is asked again" false; stopX; return; }
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) sleep 0.2 key n
    box=$(waitWindow '^ERROR$' 20) || { check "No is followed by \"Program will now close\"" false; stopX; return; }
    check "No is followed by the closing message" true
    check "no display window was created" test -z "$(xdotool search --name "$title" 2>/dev/null)"
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) sleep 0.2 key Return
    waitExit 15
    rc=$?
    check "declining exits with 0 (got $rc)" test "$rc" = 0
    stopX
}

# ---- the recording against the offline render ----------------------------------------------
audioCheck() {
    local wav="$W/fullscreen.wav"
    check "the song was recorded" test -s "$wav"
    [ -s "$wav" ] || return
    local reference=""
    if [ -n "$xmrender" ]; then
        reference="$W/reference.wav"
        "$xmrender" "$song" -o "$reference" --seconds 40 >"$W/xmrender.log" 2>&1 ||
            { check "xmrender renders the song" false; return; }
    fi
    python3 "$here/compare_capture.py" "$wav" "$reference" >"$W/audio.txt" 2>&1
    local rc=$?
    cat "$W/audio.txt"
    check "recording matches the offline render" test $rc = 0
}

# Wine's display driver without XRandR offers exactly the screen's own mode: 640x480x16 is then
# accepted on the 640x480x16 screen and refused on the larger one, which the two runs rely on.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f >"$W/reg.log" 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXVidMode /d N /f >>"$W/reg.log" 2>&1 </dev/null
wineserver -w

startPulse "$W"; paPid=$startedPid
fullscreenRun
audioCheck
fallbackRun

log "$((checks - failures)) of $checks checks passed"
[ "$failures" = 0 ]
