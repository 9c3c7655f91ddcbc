#!/usr/bin/env bash
# With no display to open, the intro says so in one line and exits with code 0.
# Usage: intro_no_display.sh path/to/duskwind
set -u
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 10 "${1:?usage}" 2>&1)
code=$?
lines=$(printf '%s\n' "$output" | grep -c .)
echo "exit code $code, output: $output"
[ "$code" -eq 0 ] && [ "$lines" -eq 1 ] && printf '%s' "$output" | grep -q "cannot open a display"
