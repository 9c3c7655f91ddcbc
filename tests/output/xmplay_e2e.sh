#!/usr/bin/env bash
# End to end on a real sound server: xmplay plays writer-made modules into a PulseAudio null sink,
# the sink's monitor is recorded, and the recording must hold the very samples the offline
# renderer writes for those modules. Without a terminal: a timed play, the levels (--gain,
# --swap-stereo, --mute), SIGTERM (the player ends
# by the signal after cleaning up), two files one after another, and --loops ending a song. In a real terminal (tmux): the key line, space pauses
# (the capture holds a silent gap and then the same render going on), right seeks (the capture
# goes on with a render from the next order), n moves to the next file (the capture goes on with
# that file's render), q quits; the live line is redrawn to fit when the terminal narrows. Also:
# no sound server gives one line and a non-zero exit. Starts its own servers and stops
# everything it started.
#   xmplay_e2e.sh XMPLAY XMRENDER PLAY_MODULE PCM_COMPARE WRITE_TOOL_MODULES
set -uo pipefail

xmplay=$1
xmrender=$2
playModule=$3
pcmCompare=$4
writeToolModules=$5

work=$(mktemp -d)
chmod 700 "$work"
paPid=""
recPid=""
playerPid=""
tmuxSocket="$work/tmux.sock"

cleanup() {
    tmux -S "$tmuxSocket" kill-server 2>/dev/null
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

stopRecorder() {
    sleep 0.3
    kill -INT "$recPid"
    wait "$recPid"
    recPid=""
}

playSeconds=5
compareFrames=$((4 * 44100))

"$playModule" "$work/play.xm" || fail "could not write the test module"
"$writeToolModules" "$work" || fail "could not write the tool test modules"
"$xmrender" "$work/play.xm" -o "$work/render.wav" --seconds 8 >"$work/xmrender.log" 2>&1 ||
    fail "xmrender could not render the module"

# No sound server: one clear line and a non-zero exit, before any server runs.
PULSE_SERVER="unix:$work/nothing-here" SDL_AUDIODRIVER=pulseaudio \
    "$xmplay" --seconds 1 "$work/play.xm" </dev/null >"$work/nodevice.txt" 2>"$work/nodevice.log"
status=$?
[ "$status" -eq 1 ] || fail "xmplay without a sound server exited with $status, not 1"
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
grep -q "^duration " "$work/xmplay.txt" || fail "xmplay's summary has no duration"
stopRecorder

"$pcmCompare" "$work/capture.wav" "$work/render.wav" "$compareFrames" >"$work/compare.txt" 2>&1 ||
    fail "the capture differs from the offline render"
tail -n 2 "$work/compare.txt"

# The levels: --gain, --swap-stereo and --mute reach the sink as xmrender writes them.
"$xmrender" "$work/play.xm" -o "$work/levels.wav" --seconds 4 --gain -6 --swap-stereo --mute 2 -q ||
    fail "xmrender could not render the module with levels"
startRecorder "$work" "$work/levels-heard.wav"
recPid=$startedPid
SDL_AUDIODRIVER=pulseaudio timeout 20 "$xmplay" --seconds 3 --gain -6 --swap-stereo --mute 2 "$work/play.xm" \
    </dev/null >"$work/levels.txt" 2>"$work/levels.log" || fail "xmplay with levels exited with $?"
stopRecorder
grep -q "gain -6 dB  mute 2" "$work/levels.txt" || fail "the position line does not show the gain and the mute"
"$pcmCompare" "$work/levels-heard.wav" "$work/levels.wav" $((2 * 44100)) >"$work/levels-compare.txt" 2>&1 ||
    fail "what was heard with --gain -6 --swap-stereo --mute 2 differs from xmrender's render"

# Without a terminal and without --seconds the player runs until a stop signal, then cleans up
# and ends by that signal.
SDL_AUDIODRIVER=pulseaudio "$xmplay" "$work/play.xm" </dev/null >"$work/signal.txt" 2>"$work/signal.log" &
playerPid=$!
sleep 1
kill -0 "$playerPid" 2>/dev/null || fail "xmplay without --seconds ended by itself"
kill -TERM "$playerPid"
wait "$playerPid"
status=$?
playerPid=""
[ "$status" -eq 143 ] || fail "xmplay stopped by SIGTERM exited with $status, not 143"
grep -q "^stopped" "$work/signal.txt" || fail "xmplay stopped by SIGTERM did not stop cleanly"

# Several files one after another, each for at most --seconds; --loops ends a song by itself
# (one pass of ending.xm is 3.84 s), and the total on the position lines is what is to be played.
SDL_AUDIODRIVER=pulseaudio timeout 20 "$xmplay" --seconds 1 "$work/ending.xm" "$work/backjump.xm" </dev/null \
    >"$work/files.txt" 2>"$work/files.log"
status=$?
[ "$status" -eq 0 ] || fail "xmplay with two files exited with $status"
[ "$(grep -c '^module ' "$work/files.txt")" -eq 2 ] || fail "xmplay did not play both files"
grep -q '^\[2/2\] order .* / 0:04.80$' "$work/files.txt" || fail "the second file's line shows no total"
SDL_AUDIODRIVER=pulseaudio timeout 20 "$xmplay" --loops 2 "$work/ending.xm" </dev/null >"$work/loops.txt" 2>"$work/loops.log"
status=$?
[ "$status" -eq 0 ] || fail "xmplay --loops 2 exited with $status (124: it did not end by itself)"
grep -q ' / 0:07.68$' "$work/loops.txt" || fail "xmplay --loops 2 shows no total of two passes"

# Keys in a real terminal. What is heard must be: seek.xm from its start, a pause (a silent gap
# of more than a second, then the same render going on), seek.xm from order 1, restart.xm from
# its start.
"$xmrender" "$work/seek.xm" -o "$work/from0.wav" --seconds 20 -q || fail "render of seek.xm"
"$xmrender" "$work/seek.xm" -o "$work/from1.wav" --seconds 20 --start-order 1 -q || fail "render from order 1"
"$xmrender" "$work/restart.xm" -o "$work/next.wav" --seconds 5 -q || fail "render of restart.xm"
startRecorder "$work" "$work/keys.wav"
recPid=$startedPid
tmux -S "$tmuxSocket" new-session -d -x 100 -y 30 \
    "env PULSE_SERVER='$PULSE_SERVER' SDL_AUDIODRIVER=pulseaudio '$xmplay' '$work/seek.xm' '$work/restart.xm' \
     2>'$work/keys.log'; echo \$? >'$work/keys.status'; sleep 60"
screen() { tmux -S "$tmuxSocket" capture-pane -p; }
key() { tmux -S "$tmuxSocket" send-keys "$@"; }
for _ in $(seq 100); do screen | grep -q "order 0/8" && break; sleep 0.05; done
screen >"$work/screen-start.txt"
grep -q "^keys: space pause/resume" "$work/screen-start.txt" || fail "no key line at the start"
grep -q "order 0/8  pattern 0  row" "$work/screen-start.txt" || fail "no live line"
sleep 0.8
key Space
sleep 0.4
screen >"$work/screen-paused.txt"
grep -q "paused$" "$work/screen-paused.txt" || fail "the live line shows no pause mark"
# Narrower while paused: the line is drawn again in its short form, and nothing of the long one
# is left on the screen.
tmux -S "$tmuxSocket" resize-window -x 24
sleep 0.4
screen >"$work/screen-narrow.txt"
grep -qE '^0/8:[0-9]+ [0-9]:[0-9]{2}\.[0-9]{2} \|\|$' "$work/screen-narrow.txt" || fail "the live line was not redrawn to fit 24 columns"
grep -q "row [0-9]" "$work/screen-narrow.txt" && fail "a piece of the wide live line was left behind"
tmux -S "$tmuxSocket" resize-window -x 100
sleep 0.7
key Space
sleep 1.0
key Right
sleep 1.2
screen >"$work/screen-seek.txt"
grep -q "order 1/8  pattern 1" "$work/screen-seek.txt" || fail "right did not move to order 1"
key n
sleep 1.5
screen >"$work/screen-next.txt"
grep -q "\[2/2\] order" "$work/screen-next.txt" || fail "n did not move to the second file"
key q
for _ in $(seq 100); do [ -s "$work/keys.status" ] && break; sleep 0.05; done
[ "$(cat "$work/keys.status" 2>/dev/null)" = 0 ] || fail "xmplay with keys exited with $(cat "$work/keys.status" 2>/dev/null)"
screen | grep -q "^stopped in" || fail "q did not stop cleanly"
stopRecorder

"$pcmCompare" "$work/keys.wav" "$work/from0.wav" 44100 --then "$work/from1.wav" --then "$work/next.wav" \
    --gaps 3.5 >"$work/keys-compare.txt" 2>&1 || fail "what was heard is not pause, seek and next file"
longest=$(sed -n 's/^longest silent gap \([0-9]*\) frames$/\1/p' "$work/keys-compare.txt")
[ "${longest:-0}" -ge 44100 ] || fail "no pause of a second was heard (longest gap $longest frames)"
grep -E "begins at|longest" "$work/keys-compare.txt"

echo "PASS: $(grep -h 'stopped in' "$work/xmplay.txt" "$work/signal.txt" | tr '\n' ' ')"
