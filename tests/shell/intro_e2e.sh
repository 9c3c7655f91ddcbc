#!/usr/bin/env bash
# The intro end to end in a real X server with a real sound server: it starts fullscreen on a
# 640 x 480 x 16 Xvfb screen, draws a moving scene and plays its song into a PulseAudio null
# sink; F1, F12 (to a window and back, a new window each time), a left-button drag of the
# window and Escape behave as the program promises, and it exits with code 0 within a second,
# leaving no window. Starts and stops its own servers. Usage: intro_e2e.sh path/to/duskwind
set -uo pipefail

intro=${1:?usage: intro_e2e.sh path/to/duskwind}
source "$(dirname "$0")/../support/e2e_servers.sh"
for tool in Xvfb xdotool xwininfo import convert compare pulseaudio pactl parecord sox python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install_deps.sh test)"
done

W=$(mktemp -d)
chmod 700 "$W"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$W"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

startXvfb "$W" 640x480x16; ok=$?
pids+=($startedPid)
[ $ok -eq 0 ] || { echo "FAIL: Xvfb did not start"; cat "$W/xvfb.log"; exit 1; }
startPulse "$W"; ok=$?
pids+=($startedPid)
[ $ok -eq 0 ] || { echo "FAIL: PulseAudio did not start"; cat "$W/pa.log"; exit 1; }
startRecorder "$W" "$W/rec.wav"
recorder=$startedPid
pids+=($recorder)

unset SDL_VIDEODRIVER SDL_AUDIODRIVER
"$intro" >"$W/intro.log" 2>&1 &
app=$!
pids+=($app)

windowId() { xdotool search --name '\[\.dUSKWiND iNTRo\]' 2>/dev/null | head -n 1; }
geometry() { xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'; }
# Holds a key down briefly, as a hand does: the loop reads the key array between frames.
press() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.3; }
shot() { import -window root "$W/$1.png"; }
brightness() { convert "$W/$1.png" -colorspace gray -format '%[fx:mean]' info:; }
difference() { compare -metric AE -fuzz 5% "$W/$1.png" "$W/$2.png" null: 2>&1 | cut -d' ' -f1; }

first=""
for _ in $(seq 100); do first=$(windowId); [ -n "$first" ] && break; sleep 0.1; done
[ -n "$first" ] || { fail "no window appeared"; cat "$W/intro.log"; exit 1; }
pass "window $first appeared, $(geometry "$first") (fullscreen)"
xdotool mousemove 300 300
sleep 1

shot fullscreen_a
sleep 0.5
shot fullscreen_b
mean=$(brightness fullscreen_a)
awk -v m="$mean" 'BEGIN {exit !(m > 0.05)}' && pass "scene drawn (mean brightness $mean)" || fail "screen is dark ($mean)"
moved=$(difference fullscreen_a fullscreen_b)
[ "${moved:-0}" -gt 2000 ] 2>/dev/null && pass "scene moves ($moved pixels changed in 0.5 s)" || fail "scene does not move ($moved)"

rss=$(awk '/VmRSS/ {print $2 " " $3}' "/proc/$app/status")
echo "info: resident memory $rss"

press F1
shot details_off
press F1

press F12
second=$(windowId)
[ -n "$second" ] && [ "$second" != "$first" ] && pass "F12 made a new window $second, $(geometry "$second")" ||
  fail "F12 did not recreate the window ($first -> $second)"
[ "$(geometry "$second")" = "640x480+0+0" ] || fail "windowed geometry $(geometry "$second"), expected centred 640x480+0+0"
shot windowed

# Drag: press over the window, move in steps, release; the window follows the pointer's travel.
xdotool mousemove 300 300 sleep 0.2 mousedown 1 sleep 0.2 mousemove 340 320 sleep 0.2 mousemove 400 350 sleep 0.3 mouseup 1
sleep 0.3
[ "$(geometry "$second")" = "640x480+100+50" ] && pass "drag moved the window by (+100, +50)" ||
  fail "after the drag the window is at $(geometry "$second"), expected 640x480+100+50"
shot dragged

# Alt+F4 and the keyboard menu (F10, Alt alone) are system keys; their commands are swallowed.
xdotool key alt+F4 sleep 0.2 key F10 sleep 0.2 key alt sleep 0.3
kill -0 "$app" 2>/dev/null && [ "$(windowId)" = "$second" ] && pass "Alt+F4, F10 and Alt left the window open" ||
  fail "a system key closed or replaced the window"

xdotool mousemove 500 400
press F12
third=$(windowId)
[ -n "$third" ] && [ "$third" != "$second" ] && pass "F12 back to fullscreen, window $third, $(geometry "$third")" ||
  fail "second F12 did not recreate the window"
sleep 1

xdotool keydown Escape
escaped=$(date +%s%N)
sleep 0.1
xdotool keyup Escape
exitCode=""
for _ in $(seq 40); do
  if ! kill -0 "$app" 2>/dev/null; then wait "$app"; exitCode=$?; break; fi
  sleep 0.025
done
elapsedMs=$(( ($(date +%s%N) - escaped) / 1000000 ))
if [ -z "$exitCode" ]; then
  fail "still running 1 s after Escape"
elif [ "$exitCode" -ne 0 ]; then
  fail "exit code $exitCode"
else
  pass "exited with code 0, ${elapsedMs} ms after Escape"
fi
[ -z "$(windowId)" ] && pass "no window left" || fail "a window is left"

kill -INT "$recorder"; wait "$recorder" 2>/dev/null
seconds=$(sox "$W/rec.wav" -n stat 2>&1 | awk '/Length/ {print $3}')
rms=$(sox "$W/rec.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="${rms:-0}" 'BEGIN {exit !(r > 0.005)}' && pass "music heard on the null sink (${seconds} s recorded, RMS $rms)" ||
  fail "silence on the null sink (RMS ${rms:-none})"

# Each window starts the song from its beginning: after every silence the device leaves between
# STOP and PLAY, the capture must repeat the song's first 0.3 s sample for sample (the null sink
# passes samples unchanged). Three windows were made, so three starts.
starts=$(python3 - "$W/rec.wav" <<'PY'
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    samples = array.array("h", w.readframes(w.getnframes()))
frames = list(zip(samples[0::2], samples[1::2]))
gap, length = 441, 13230  # 10 ms of silence before a start; 0.3 s compared
onsets, zeros = [], gap
for i, frame in enumerate(frames):
    if frame == (0, 0):
        zeros += 1
        continue
    if zeros >= gap:
        onsets.append(i)
    zeros = 0
first = frames[onsets[0]:onsets[0] + length] if onsets else []
print(sum(1 for o in onsets if len(first) == length and frames[o:o + length] == first))
PY
)
[ "${starts:-0}" -ge 3 ] && pass "the song started from its beginning $starts times (start, F12, F12)" ||
  fail "the song's beginning was heard ${starts:-0} times, expected 3"

if [ -n "${DUSKWIND_E2E_KEEP:-}" ]; then
  mkdir -p "$DUSKWIND_E2E_KEEP" && cp "$W"/*.png "$W/rec.wav" "$W/intro.log" "$DUSKWIND_E2E_KEEP"/
fi
[ -s "$W/intro.log" ] && { echo "intro output:"; cat "$W/intro.log"; }
[ "$failures" -eq 0 ] && echo "PASS" || echo "$failures check(s) failed"
exit $((failures > 0))
