#!/usr/bin/env bash
# End to end on a real sound server: xmplay plays a writer-made module into a PulseAudio null
# sink, the sink's monitor is recorded, and the recording must hold the very samples the offline
# renderer writes for that module. Also: no sound server gives one line and a non-zero exit, and
# SIGTERM stops a player that has no terminal cleanly. Starts its own server and stops
# everything it started.
#   xmplay_e2e.sh XMPLAY XMRENDER PLAY_MODULE PCM_COMPARE
set -uo pipefail

xmplay=$1
xmrender=$2
playModule=$3
pcmCompare=$4

work=$(mktemp -d)
chmod 700 "$work"
paPid=""
recPid=""
playerPid=""

cleanup() {
    [ -n "$playerPid" ] && kill "$playerPid" 2>/dev/null && wait "$playerPid" 2>/dev/null
    [ -n "$recPid" ] && kill -INT "$recPid" 2>/dev/null && wait "$recPid" 2>/dev/null
    [ -n "$paPid" ] && kill "$paPid" 2>/dev/null && wait "$paPid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log "$work"/*.txt; do
        [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
    exit 1
}

playSeconds=5
compareFrames=$((4 * 44100))

"$playModule" "$work/play.xm" || fail "could not write the test module"
"$xmrender" "$work/play.xm" -o "$work/render.wav" --seconds 8 >"$work/xmrender.log" 2>&1 ||
    fail "xmrender could not render the module"

# No sound server: one clear line and a non-zero exit, before any server runs.
PULSE_SERVER="unix:$work/nothing-here" SDL_AUDIODRIVER=pulseaudio \
    "$xmplay" --seconds 1 "$work/play.xm" </dev/null >"$work/nodevice.txt" 2>"$work/nodevice.log"
status=$?
[ "$status" -ne 0 ] || fail "xmplay without a sound server exited with 0"
[ "$(wc -l <"$work/nodevice.log")" -eq 1 ] || fail "xmplay without a sound server did not say one line"
grep -q "no audio device" "$work/nodevice.log" || fail "xmplay without a sound server gave no clear message"

source "$(dirname "$0")/../support/e2e_servers.sh"
startPulse "$work"; ok=$?
paPid=$startedPid
[ $ok -eq 0 ] || fail "PulseAudio did not come up"
startRecorder "$work" "$work/capture.wav"
recPid=$startedPid

SDL_AUDIODRIVER=pulseaudio "$xmplay" --seconds "$playSeconds" "$work/play.xm" </dev/null \
    >"$work/xmplay.txt" 2>"$work/xmplay.log"
status=$?
[ "$status" -eq 0 ] || fail "xmplay exited with $status"
grep -q "^stopped" "$work/xmplay.txt" || fail "xmplay did not report its stop"
grep -q "row" "$work/xmplay.txt" || fail "xmplay showed no position"
sleep 0.3
kill -INT "$recPid"
wait "$recPid"
recPid=""

"$pcmCompare" "$work/capture.wav" "$work/render.wav" "$compareFrames" >"$work/compare.txt" 2>&1 ||
    fail "the capture differs from the offline render"
cat "$work/compare.txt"

# Without a terminal and without --seconds the player runs until a stop signal.
SDL_AUDIODRIVER=pulseaudio "$xmplay" "$work/play.xm" </dev/null >"$work/signal.txt" 2>"$work/signal.log" &
playerPid=$!
sleep 1
kill -0 "$playerPid" 2>/dev/null || fail "xmplay without --seconds ended by itself"
kill -TERM "$playerPid"
wait "$playerPid"
status=$?
playerPid=""
[ "$status" -eq 0 ] || fail "xmplay stopped by SIGTERM exited with $status"
grep -q "^stopped" "$work/signal.txt" || fail "xmplay stopped by SIGTERM did not stop cleanly"

echo "PASS: $(grep -h 'stopped in' "$work/xmplay.txt" "$work/signal.txt" | tr '\n' ' ')"
