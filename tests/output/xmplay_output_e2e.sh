#!/usr/bin/env bash
# xmplay's audio output end to end, with a real PulseAudio null sink whose monitor is recorded:
#   - with no sound server the one line gives the sound system's own reason;
#   - a streaming thread that cannot be started (SDL asked for an impossible stack) is a failed
#     start: its reason, exit 1, and no sound looped for ever;
#   - the position shown is what is heard: 0:00.00 at the start;
#   - --seconds 4 gives 4.00 s of sound at the sink (the recording's first to last sounding
#     frame), in a real terminal (tmux), and --loops 1 the sound of one pass as xmrender renders
#     it, nothing of the next;
#   - a sound server that hangs (SIGSTOP): xmplay says it does not answer and exits 1;
#   - the keys -, 1 and . in tmux: the gain, the muted channel and the time ten seconds on;
#   - killing the sound server while xmplay plays in tmux: xmplay says the output was lost and
#     exits 1 by itself.
# Starts its own servers and stops everything it started.
#   xmplay_output_e2e.sh XMPLAY PLAY_MODULE XMRENDER WRITE_TOOL_MODULES
set -uo pipefail

xmplay=$1
playModule=$2
xmrender=$3
writeToolModules=$4

work=$(mktemp -d)
chmod 700 "$work"
paPid=""
recPid=""
tmuxSocket=""
cleanup() {
    for socket in "$work"/*.sock; do tmux -S "$socket" kill-server 2>/dev/null; done
    [ -n "$recPid" ] && kill -INT "$recPid" 2>/dev/null && wait "$recPid" 2>/dev/null
    [ -n "$paPid" ] && kill -9 "$paPid" 2>/dev/null && wait "$paPid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

"$playModule" "$work/play.xm" || { echo "FAIL: could not write the test module"; exit 1; }
"$writeToolModules" "$work" || { echo "FAIL: could not write the tool test modules"; exit 1; }

# No sound server: the line says what the sound system said.
PULSE_SERVER="unix:$work/nothing-here" SDL_AUDIODRIVER=pulseaudio \
    "$xmplay" -v --seconds 1 "$work/play.xm" </dev/null >"$work/nodevice.txt" 2>"$work/nodevice.log"
status=$?
line=$(grep "no audio device" "$work/nodevice.log")
if [ "$status" -eq 1 ] && [[ "$line" =~ no\ audio\ device\ could\ be\ opened\ \(([^\;]+)\; ]]; then
    pass "no sound server: exit 1, reason \"${BASH_REMATCH[1]}\""
else
    fail "no sound server: exit $status, \"$line\" gives no reason"
fi

source "$(dirname "$0")/../support/e2e_servers.sh"
startPulse "$work" || { echo "FAIL: PulseAudio did not come up"; exit 1; }
paPid=$startedPid

# Sounding length of a recording, in seconds: from its first to its last frame that is not silent.
soundSeconds() {
    python3 - "$1" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as w:
    data = w.readframes(w.getnframes())
first = (len(data) - len(data.lstrip(b"\0"))) // 4
last = (len(data.rstrip(b"\0")) + 3) // 4
print(f"{max(last - first, 0) / 44100:.3f}")
PY
}

# A streaming thread that cannot be started: SDL makes threads with the stack size it is told,
# and none can have 1 TiB.
startRecorder "$work" "$work/nothread.wav"
recPid=$startedPid
SDL_THREAD_STACK_SIZE=1099511627776 SDL_AUDIODRIVER=pulseaudio timeout 20 "$xmplay" --seconds 3 "$work/play.xm" \
    </dev/null >"$work/nothread.txt" 2>"$work/nothread.log"
status=$?
sleep 0.5
kill -INT "$recPid"; wait "$recPid"; recPid=""
heard=$(soundSeconds "$work/nothread.wav")
if [ "$status" -eq 1 ] && grep -q "cannot play: the streaming thread could not be started: ." "$work/nothread.log" &&
    awk -v s="$heard" 'BEGIN {exit !(s < 0.5)}'; then
    pass "no streaming thread: exit 1, \"$(grep -o 'cannot play.*' "$work/nothread.log")\", $heard s heard"
else
    fail "no streaming thread: exit $status, $heard s of sound heard, said: $(tr '\n' ' ' <"$work/nothread.log")"
fi

# The position shown is the frame being heard: nothing is heard at the start.
SDL_AUDIODRIVER=pulseaudio timeout 20 "$xmplay" --seconds 1 "$work/play.xm" </dev/null >"$work/lines.txt" 2>"$work/lines.log"
firstLine=$(grep -m 1 "^order " "$work/lines.txt")
# The line is drawn as the device starts; on a loaded machine the device may have played a few
# milliseconds by then, so a hundredth is allowed — a position that runs a block ahead reads 0:00.02.
[[ "$firstLine" == *" 0:00.00 / "* || "$firstLine" == *" 0:00.01 / "* ]] &&
    pass "the first position line shows $(grep -o ' 0:00\.0[01] ' <<<"$firstLine")" ||
    fail "the first position line shows \"$firstLine\" before anything is heard"

screen() { tmux -S "$tmuxSocket" capture-pane -p 2>/dev/null; }
# Runs xmplay in a tmux terminal of its own; its exit status lands in $work/NAME.status.
playInTmux() {
    local name=$1
    shift
    rm -f "$work/$name.status"
    tmuxSocket="$work/$name.sock"
    tmux -S "$tmuxSocket" new-session -d -x 100 -y 30 \
        "env PULSE_SERVER='$PULSE_SERVER' SDL_AUDIODRIVER=pulseaudio '$xmplay' $* 2>'$work/$name.log'; echo \$? >'$work/$name.status'; sleep 60"
}
waitStatus() {
    for _ in $(seq "$2"); do [ -s "$work/$1.status" ] && return 0; sleep 0.1; done
    return 1
}

# --seconds counts the music heard: 4 s of it at the sink.
startRecorder "$work" "$work/seconds.wav"
recPid=$startedPid
playInTmux seconds --seconds 4 "'$work/play.xm'"
waitStatus seconds 150 || fail "xmplay --seconds 4 did not end within 15 s"
sleep 0.5
kill -INT "$recPid"; wait "$recPid"; recPid=""
heard=$(soundSeconds "$work/seconds.wav")
status=$(cat "$work/seconds.status" 2>/dev/null)
if [ "$status" = 0 ] && awk -v s="$heard" 'BEGIN {exit !(s >= 3.95 && s <= 4.05)}'; then
    pass "--seconds 4 gave $heard s of sound at the sink"
else
    fail "--seconds 4 gave $heard s of sound at the sink (exit ${status:-none})"
fi

# A sound server that hangs (SIGSTOP) from the start: nothing can be heard, and xmplay says so
# and stops instead of showing a clock that stands.
kill -STOP "$paPid"
started=$(date +%s%N)
SDL_AUDIODRIVER=pulseaudio timeout 30 "$xmplay" --seconds 2 "$work/play.xm" </dev/null >"$work/hung.txt" 2>"$work/hung.log"
status=$?
ms=$(( ($(date +%s%N) - started) / 1000000 ))
kill -CONT "$paPid"
if [ "$status" -eq 1 ] && grep -q "the sound server does not answer" "$work/hung.log"; then
    pass "hung sound server: exit 1 after $ms ms, \"$(grep -o 'the sound server.*' "$work/hung.log")\""
else
    fail "hung sound server: exit $status after $ms ms, said: $(tr '\n' ' ' <"$work/hung.log")"
fi

# --loops 1 ends where the pass ends: what follows it (the song going on at its restart) is not
# heard.
"$xmrender" "$work/ending.xm" -o "$work/pass.wav" -q || fail "xmrender could not render one pass"
startRecorder "$work" "$work/pass-heard.wav"
recPid=$startedPid
SDL_AUDIODRIVER=pulseaudio timeout 20 "$xmplay" --loops 1 "$work/ending.xm" </dev/null >"$work/pass.txt" 2>"$work/pass.log"
status=$?
sleep 0.5
kill -INT "$recPid"; wait "$recPid"; recPid=""
heard=$(soundSeconds "$work/pass-heard.wav")
pass=$(soundSeconds "$work/pass.wav")
if [ "$status" -eq 0 ] && awk -v h="$heard" -v p="$pass" 'BEGIN {exit !(h - p >= -0.05 && h - p <= 0.05)}'; then
    pass "--loops 1 gave $heard s of sound at the sink, one pass rendered sounds $pass s"
else
    fail "--loops 1 gave $heard s of sound at the sink, one pass rendered sounds $pass s (exit $status)"
fi

# The sound server dies while xmplay plays: it says so and stops by itself.
playInTmux lost "'$work/play.xm'"
for _ in $(seq 200); do screen | grep -q "0:01\." && break; sleep 0.05; done
screen | grep -q "0:01\." || fail "xmplay did not play a second before the server was killed"
# The level keys and the seek by time, on the live line: - lowers the gain, 1 mutes channel 1,
# . goes ten seconds on, to the row playing then.
tmux -S "$tmuxSocket" send-keys - 1 .
for _ in $(seq 40); do screen | grep -qE "row [0-9]+  0:1[01]\..*gain -1 dB  mute 1" && break; sleep 0.05; done
screen | grep -qE "row [0-9]+  0:1[01]\..*gain -1 dB  mute 1" ||
    fail "the keys -, 1 and . did not show on the live line: $(screen | grep order | tail -n 1)"
kill -9 "$paPid"; wait "$paPid" 2>/dev/null; paPid=""
killed=$(date +%s%N)
if waitStatus lost 50; then
    ms=$(( ($(date +%s%N) - killed) / 1000000 ))
    status=$(cat "$work/lost.status")
    message=$(grep -o "the audio output stopped: .*" "$work/lost.log")
    [ "$status" = 1 ] && [ -n "$message" ] &&
        pass "server killed: xmplay stopped in $ms ms, exit 1, \"$message\"" ||
        fail "server killed: exit $status, said: $(tr '\n' ' ' <"$work/lost.log")"
else
    fail "xmplay still playing 5 s after its sound server was killed: $(screen | grep order | tail -n 1)"
fi

[ "$failures" -eq 0 ] && echo "PASS" || echo "$failures check(s) failed"
exit $((failures > 0))
