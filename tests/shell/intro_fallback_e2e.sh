#!/usr/bin/env bash
# The refused fullscreen mode end to end: on a 1024 x 768 Xvfb screen there is no 640 x 480
# mode, so the intro asks whether to go windowed. Yes (Return) opens the window centred on the
# screen; No (Escape) shows "Program will now close" and ends with code 0 without a window.
# Usage: intro_fallback_e2e.sh path/to/duskwind
set -uo pipefail

intro=${1:?usage: intro_fallback_e2e.sh path/to/duskwind}
source "$(dirname "$0")/../support/e2e_servers.sh"
for tool in Xvfb xdotool xwininfo xlsfonts; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install_deps.sh test)"
done

W=$(mktemp -d)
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

startXvfb "$W" 1024x768x24; ok=$?
pids+=($startedPid)
[ $ok -eq 0 ] || { echo "FAIL: Xvfb did not start"; exit 1; }
# The system's message box draws with the X core fonts (package xfonts-base).
[ "$(xlsfonts 2>/dev/null | wc -l)" -gt 100 ] || skip "no X core fonts for the message box (xfonts-base)"

# The id of the top-level window with exactly that name (the message box is found this way too:
# it carries no class, and xdotool's search does not see it).
windowNamed() { xwininfo -root -children 2>/dev/null | awk -v n="\"$1\":" 'index($0, " " n " ") {print $1; exit}'; }
geometry() { xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'; }
waitFor() { local id=""; for _ in $(seq 100); do id=$(windowNamed "$1"); [ -n "$id" ] && break; sleep 0.1; done; echo "$id"; }
# Answers the box with a key, with the pointer over it (without a window manager the keyboard
# goes to the window under the pointer). A box that is not yet taking input under load loses the
# key, so the key is sent again while the box is still up 3 s later.
answer() {
  local box=$1 key=$2
  read -r x y w h < <(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
  xdotool mousemove $((x + w / 2)) $((y + h / 3))
  for _ in $(seq 3); do
    xdotool sleep 0.2 key "$key"
    for _ in $(seq 60); do xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || return 0; sleep 0.05; done
  done
}
waitExit() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }; sleep 0.05; done
  return 124
}

# Yes: a centred window.
SDL_AUDIODRIVER=dummy "$intro" >"$W/yes.log" 2>&1 &
app=$!
pids+=($app)
box=$(waitFor 'xt')
[ -n "$box" ] && pass "the fallback question appeared" || fail "no fallback question"
[ -z "$(windowNamed '[.dUSKWiND iNTRo]')" ] || fail "a display window exists while the question is open"
[ -n "$box" ] && answer "$box" Return
window=$(waitFor '[.dUSKWiND iNTRo]')
[ -n "$window" ] && [ "$(geometry "$window")" = "640x480+192+144" ] && pass "Yes opened the window centred, $(geometry "$window")" ||
  fail "after Yes: window '${window}' at $(geometry "${window:-0}")"
# The loop reads the key array once per frame, so a press and release drained in one pass go
# unseen; on a slow machine the first frames take long. Hold the key, and press again while the
# program is still running.
xdotool mousemove 400 300
for _ in $(seq 3); do
  xdotool sleep 0.5 keydown Escape sleep 0.3 keyup Escape
  for _ in $(seq 60); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$app" 2>/dev/null || break
done
waitExit "$app"
code=$?
[ "$code" -eq 0 ] && pass "Escape ended it with code 0" || fail "exit code $code after Escape"
# A program still running here would take the keys meant for the next one.
kill "$app" 2>/dev/null

# No: the closing message, then the end, with no window ever made.
SDL_AUDIODRIVER=dummy "$intro" >"$W/no.log" 2>&1 &
app=$!
pids+=($app)
box=$(waitFor 'xt')
[ -n "$box" ] && answer "$box" Escape
closing=$(waitFor 'ERROR')
[ -n "$closing" ] && pass "No showed the closing message" || fail "no closing message after No"
[ -z "$(windowNamed '[.dUSKWiND iNTRo]')" ] || fail "a display window was made after No"
[ -n "$closing" ] && answer "$closing" Return
waitExit "$app"
code=$?
[ "$code" -eq 0 ] && pass "the program ended with code 0" || fail "exit code $code after No"

if [ "$failures" -ne 0 ]; then
  for log in yes no; do [ -s "$W/$log.log" ] && { echo "intro output ($log):"; cat "$W/$log.log"; }; done
fi
[ "$failures" -eq 0 ] && echo "PASS" || echo "$failures check(s) failed"
exit $((failures > 0))
