#!/usr/bin/env bash
# Soak: plays the intro (or xmplay) in real time for minutes into a private PulseAudio null sink,
# records the sink's monitor, renders the same song offline and counts the frames the real-time
# path lost, repeated, changed or filled with inserted silence. A measuring tool, not a test.
#   tools/soak/soak.sh [--minutes M | --seconds S] [--load] [--xmplay [MODULE]] [--build DIR] [--keep DIR]
#     --minutes M, --seconds S  length of the run (5 minutes unless given)
#     --load                    runs `stress-ng --cpu 0` (a busy worker on every core) meanwhile
#     --xmplay [MODULE]         plays MODULE (the intro's song unless given) with xmplay instead of
#                               running the intro in an Xvfb screen
#     --build DIR               the build with the intro and tools (build/default unless given)
#     --keep DIR                copies the capture, the render and the logs into DIR
# Prints the machine's load (uptime) at the start, every minute and at the end, the stream's
# buffering as the sound server configured it, the server's underrun count, the CPU share of the
# streaming thread, of SDL's audio thread and of the whole player, and the comparison's figures.
# Exit status: that of the comparison (0 when nothing was lost, repeated, changed or inserted).
# Needs: pulseaudio pulseaudio-utils, xvfb x11-utils (intro), stress-ng (--load), and the build's
# shell/duskwind, tools/xmplay, tools/xmrender and tools/soak/duskwind_soak_compare.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=300
load=false
player=intro
module="$root/resources/song_3073.xm"
build="$root/build/default"
keep=""
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) seconds=$(( ${2:?--minutes needs a number} * 60 )); shift 2 ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --load) load=true; shift ;;
    --xmplay) player=xmplay; shift
      if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then module=$1; shift; fi ;;
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --keep) keep=${2:?--keep needs a folder}; shift 2 ;;
    *) echo "soak: unknown argument '$1' (see the first lines of $0)" >&2; exit 2 ;;
  esac
done
case $seconds in ''|*[!0-9]*) echo "soak: the length must be whole seconds" >&2; exit 2 ;; esac
[ "$seconds" -ge 10 ] || { echo "soak: a run of less than 10 s measures nothing" >&2; exit 2; }
build=$(cd "$build" 2>/dev/null && pwd) || { echo "soak: no build folder" >&2; exit 2; }
[ -r "$module" ] || { echo "soak: cannot read $module" >&2; exit 2; }

intro=$build/shell/duskwind
xmplay=$build/tools/xmplay
xmrender=$build/tools/xmrender
compare=$build/tools/soak/duskwind_soak_compare
needed=("$xmrender" "$compare")
[ $player = intro ] && needed+=("$intro") || needed+=("$xmplay")
for program in "${needed[@]}"; do
  [ -x "$program" ] || { echo "soak: $program is not built" >&2; exit 2; }
done
tools=(pulseaudio pactl parecord)
[ $player = intro ] && tools+=(Xvfb xdpyinfo)
$load && tools+=(stress-ng)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is not installed (see the first lines of $0)" >&2; exit 2; }
done

source "$root/tests/support/e2e_servers.sh"
work=$(mktemp -d)
chmod 700 "$work"
pids=()
stressPid=""
cleanup() {
  [ -n "$stressPid" ] && kill -INT "$stressPid" 2>/dev/null && wait "$stressPid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
note() { echo "soak: $*"; }
showLoad() { note "$1: $(uptime | sed 's/.*load/load/')"; }

# User and system clock ticks a thread has run, from its stat line (fields 14 and 15, counted
# after the command name, which is in parentheses).
ticks() { sed 's/.*) //' "/proc/$1/task/$2/stat" 2>/dev/null | awk '{print $12 + $13}'; }
threadNamed() {
  local pid=$1 pattern=$2 task
  for task in /proc/"$pid"/task/*; do
    grep -qx "$pattern" "$task/comm" 2>/dev/null && { basename "$task"; return; }
  done
}

note "$player, $seconds s$($load && echo ', under stress-ng --cpu 0'), build $build"
"$xmrender" "$module" -o "$work/render.wav" --seconds $((seconds + 5)) >"$work/xmrender.log" 2>&1 ||
  { cat "$work/xmrender.log"; exit 2; }

if [ $player = intro ]; then
  startXvfb "$work" 640x480x16; ok=$?
  pids+=($startedPid)
  [ $ok -eq 0 ] || { echo "soak: Xvfb did not start"; cat "$work/xvfb.log"; exit 2; }
fi
paStart=$(date +%s.%N)
startPulse "$work" debug; ok=$?
pids+=($startedPid)
[ $ok -eq 0 ] || { echo "soak: PulseAudio did not start"; cat "$work/pa.log"; exit 2; }
startRecorder "$work" "$work/capture.wav"
recorder=$startedPid
pids+=($recorder)

if $load; then
  stress-ng --cpu 0 --quiet >"$work/stress.log" 2>&1 &
  stressPid=$!
  sleep 1
fi
showLoad start

unset SDL_AUDIODRIVER SDL_VIDEODRIVER
if [ $player = intro ]; then
  "$intro" >"$work/player.log" 2>&1 &
else
  # Its own limit only guards against a lost script; the script stops it.
  "$xmplay" --seconds $((seconds + 60)) "$module" </dev/null >"$work/player.log" 2>&1 &
fi
app=$!
pids+=($app)
playerStart=$SECONDS

# The CPU shares are taken from 5 s in, when start-up is over, to the end of the run.
sleep 5
stream=$(threadNamed $app duskwind-stream)
audio=$(threadNamed $app 'SDLAudio.*')
[ -n "$stream" ] || note "no streaming thread found in the player"
startTime=$(date +%s.%N)
streamStart=$(ticks $app "${stream:-0}")
audioStart=$(ticks $app "${audio:-0}")
processStart=$(awk '{print $14 + $15}' "/proc/$app/stat")
nextLoad=60
while [ $((SECONDS - playerStart)) -lt "$seconds" ]; do
  sleep 1
  kill -0 $app 2>/dev/null || { note "the player ended after $((SECONDS - playerStart)) s"; break; }
  if [ $((SECONDS - playerStart)) -ge $nextLoad ]; then showLoad "at $nextLoad s"; nextLoad=$((nextLoad + 60)); fi
done
endTime=$(date +%s.%N)
streamEnd=$(ticks $app "${stream:-0}")
audioEnd=$(ticks $app "${audio:-0}")
processEnd=$(awk '{print $14 + $15}' "/proc/$app/stat" 2>/dev/null)
showLoad end
share() {
  awk -v a="$1" -v b="$2" -v t0="$startTime" -v t1="$endTime" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { if (a == "" || b == "") print "n/a"; else printf "%.2f %% of a core", 100 * (b - a) / hz / (t1 - t0) }'
}
note "CPU: streaming thread $(share "$streamStart" "$streamEnd"), SDL audio thread $(share "$audioStart" "$audioEnd"), whole player $(share "$processStart" "$processEnd")"

stopAt=$(date +%s.%N)
kill -TERM $app 2>/dev/null
wait $app 2>/dev/null
if [ -n "$stressPid" ]; then kill -INT "$stressPid"; wait "$stressPid" 2>/dev/null; stressPid=""; fi
sleep 0.5
kill -INT $recorder
wait $recorder 2>/dev/null

# The playback stream's buffer as the server set it up (a recording stream's line has no "2*").
grep -o 'Requested tlength.*' "$work/pa.log" | sed 's/^/soak: playback stream: /'
grep -o 'Final latency.*2\*.*' "$work/pa.log" | sed 's/^/soak: playback stream: /'
# Underruns the server logged (each with its time since the server started) before the player
# was told to stop: a stream that runs out as it is closed is no fault.
underruns=$(awk -v until="$(awk -v a="$paStart" -v b="$stopAt" 'BEGIN {print b - a}')" -F'[(|]' \
  '/nderrun/ && !/end of underrun/ && $2 + 0 < until + 0 {n++} END {print n + 0}' "$work/pa.log")
note "server underruns while playing: $underruns"

# Everything but the last second, which the player's stop may cut.
"$compare" "$work/capture.wav" "$work/render.wav" $(( (seconds - 1) * 44100 )) | tee "$work/compare.txt"
status=${PIPESTATUS[0]}
if [ -n "$keep" ]; then
  mkdir -p "$keep" && cp "$work"/*.wav "$work"/*.log "$work/compare.txt" "$keep"/ && note "kept in $keep"
fi
exit "$status"
