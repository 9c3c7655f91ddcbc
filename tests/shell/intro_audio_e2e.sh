#!/usr/bin/env bash
# The intro against a sound server that fails, in a real X server with a real PulseAudio:
#   - started while the server hangs (SIGSTOP), it draws its scene and Escape ends it, with code
#     0, within a second;
#   - when the server hangs while the song plays, Escape still ends it within a second;
#   - when the server dies (SIGKILL) and a new one comes up, the song is heard again without a
#     key, going on from where it was heard when the server died (found by locating the recorded
#     sound in the song rendered offline), not from its start and not from where it would be had
#     it gone on silently.
# Starts and stops its own servers.  Usage: intro_audio_e2e.sh DUSKWIND XMRENDER SONG.xm
set -uo pipefail

intro=${1:?usage: intro_audio_e2e.sh DUSKWIND XMRENDER SONG.xm}
xmrender=${2:?}
song=${3:?}
source "$(dirname "$0")/../support/e2e_servers.sh"
for tool in Xvfb xdotool import convert pulseaudio pactl parecord python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install_deps.sh test)"
done

W=$(mktemp -d)
chmod 700 "$W"
pids=()
pa=""
cleanup() {
  [ -n "$pa" ] && kill -CONT "$pa" 2>/dev/null
  for pid in "${pids[@]}" $pa; do kill -9 "$pid" 2>/dev/null; done
  for pid in "${pids[@]}" $pa; do wait "$pid" 2>/dev/null; done
  rm -rf "$W"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

startXvfb "$W" 640x480x16 || { echo "FAIL: Xvfb did not start"; cat "$W/xvfb.log"; exit 1; }
pids+=($startedPid)
newPulse() {
  startPulse "$W" || { echo "FAIL: PulseAudio did not start"; cat "$W/pa.log"; exit 1; }
  pa=$startedPid
}
newPulse
unset SDL_VIDEODRIVER SDL_AUDIODRIVER

windowId() { xdotool search --name '\[\.dUSKWiND iNTRo\]' 2>/dev/null | head -n 1; }
brightness() { convert "$W/$1.png" -colorspace gray -format '%[fx:mean]' info:; }

# Starts the intro and waits (bounded) for its window; app holds its pid.
app=""
startIntro() {
  "$intro" >>"$W/intro.log" 2>&1 &
  app=$!
  pids+=($app)
  for _ in $(seq 200); do [ -n "$(windowId)" ] && return 0; sleep 0.05; done
  return 1
}

# Holds Escape down and gives the intro a second to end: sets code to its exit code, or
# "running" (and kills it) when it did not end, and ms to the time taken.
code=""
ms=""
escapeAndWait() {
  xdotool mousemove 300 300 keydown Escape
  local escaped
  escaped=$(date +%s%N)
  code=running
  sleep 0.1
  xdotool keyup Escape
  for _ in $(seq 40); do
    if ! kill -0 "$app" 2>/dev/null; then wait "$app"; code=$?; break; fi
    sleep 0.025
  done
  ms=$(( ($(date +%s%N) - escaped) / 1000000 ))
  [ "$code" = running ] && kill -9 "$app" 2>/dev/null && wait "$app" 2>/dev/null
}

# 1. Started while the sound server hangs.
kill -STOP "$pa"
if startIntro; then
  xdotool mousemove 300 300
  sleep 1.5
  import -window root "$W/hung.png"
  mean=$(brightness hung)
  awk -v m="$mean" 'BEGIN {exit !(m > 0.05)}' && pass "drawn while the sound server hangs (brightness $mean)" ||
    fail "nothing drawn while the sound server hangs (brightness $mean)"
  # F12 stops the song and starts it again on a new window: the device still being opened is
  # not waited for.
  first=$(windowId)
  xdotool keydown F12 sleep 0.15 keyup F12
  second=""
  for _ in $(seq 30); do second=$(windowId); [ -n "$second" ] && [ "$second" != "$first" ] && break; sleep 0.05; done
  [ -n "$second" ] && [ "$second" != "$first" ] && pass "F12 made a new window while the server hangs" ||
    fail "F12 made no new window within 1.5 s while the server hangs"
  escapeAndWait
  [ "$code" = 0 ] && pass "Escape ended it in $ms ms while the server hangs" ||
    fail "Escape with the server hung at start: ${code} after $ms ms"
else
  fail "no window while the sound server hangs"
fi
kill -CONT "$pa"

# 2. The server hangs while the song plays.
startRecorder "$W" "$W/rec0.wav"
pids+=($startedPid)
if startIntro; then
  sleep 2
  kill -STOP "$pa"
  sleep 0.5
  escapeAndWait
  [ "$code" = 0 ] && pass "Escape ended it in $ms ms after the server hung while playing" ||
    fail "Escape with the server hung while playing: ${code} after $ms ms"
else
  fail "no window"
fi
kill -CONT "$pa"

# 3. The server dies while the song plays; a new one comes up some seconds later.
kill -9 "$pa"; wait "$pa" 2>/dev/null
newPulse
startRecorder "$W" "$W/before.wav"
recorder=$startedPid
pids+=($recorder)
startIntro || fail "no window"
sleep 3
kill -9 "$pa"; wait "$pa" 2>/dev/null
wait "$recorder" 2>/dev/null
sleep 4
newPulse
startRecorder "$W" "$W/after.wav"
recorder=$startedPid
pids+=($recorder)
sleep 3
kill -0 "$app" 2>/dev/null || fail "the intro ended when its sound server died"
escapeAndWait
[ "$code" = 0 ] && pass "Escape ended it in $ms ms after the server came back" || fail "Escape after the server came back: $code after $ms ms"
kill -INT "$recorder"; wait "$recorder" 2>/dev/null

"$xmrender" "$song" -o "$W/song.wav" --seconds 40 -q || fail "xmrender could not render the song"
# Where the sound heard before the server died ends, and where the sound after it begins, in the
# song's own time (the null sink passes samples unchanged, so each recorded piece is found in the
# offline render byte for byte).
result=$(python3 - "$W/song.wav" "$W/before.wav" "$W/after.wav" <<'PY'
import sys, wave
def frames(path):
    with wave.open(path) as w:
        return w.readframes(w.getnframes())
song, before, after = (frames(p) for p in sys.argv[1:4])
piece, skip = 4 * 2048, 4 * 4410  # compared bytes; kept clear of the edges of the sound
def locate(chunk):
    at = song.find(chunk)
    while at >= 0 and at % 4:
        at = song.find(chunk, at + 1)
    return at / 4 / 44100 if at >= 0 else None
first = lambda data: (len(data) - len(data.lstrip(b"\0"))) // 4 * 4
last = lambda data: (len(data.rstrip(b"\0")) + 3) // 4 * 4
b0, b1, a0, a1 = first(before), last(before), first(after), last(after)
if b1 - b0 < 2 * skip + piece or a1 - a0 < 2 * skip + piece:
    print("none", (b1 - b0) / 4 / 44100, (a1 - a0) / 4 / 44100); sys.exit()
end = locate(before[b1 - skip - piece:b1 - skip])
start = locate(after[a0 + skip:a0 + skip + piece])
end = end + (skip + piece) / 4 / 44100 if end is not None else None
start = start - skip / 4 / 44100 if start is not None else None
print("at", end, start, (a1 - a0) / 4 / 44100)
PY
)
echo "info: $result"
read -r kind endHeard startAgain afterSeconds <<<"$result"
if [ "$kind" != at ] || [ "$endHeard" = None ] || [ "$startAgain" = None ]; then
  fail "the song was not heard both before the server died and after it came back ($result)"
else
  # The song goes on from the frame the device's count said was heard when the loss was seen
  # (a few tens of milliseconds either way), and the new recorder may miss the first moments
  # of the sound coming back.
  awk -v e="$endHeard" -v s="$startAgain" 'BEGIN {d = s - e; exit !(d > -0.25 && d < 1.0)}' &&
    pass "after the server came back the song went on at $startAgain s, where it was heard ($endHeard s), for $afterSeconds s" ||
    fail "after the server came back the song went on at $startAgain s, not where it was heard ($endHeard s)"
fi

[ -s "$W/intro.log" ] && { echo "intro output:"; cat "$W/intro.log"; }
[ "$failures" -eq 0 ] && echo "PASS" || echo "$failures check(s) failed"
exit $((failures > 0))
