#!/usr/bin/env bash
# With no display to open, the intro says so in one line, with the reason and nothing about
# window classes, and exits with code 0.
# Usage: intro_no_display.sh path/to/duskwind
set -u
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 10 "${1:?usage}" 2>&1)
code=$?
lines=$(printf '%s\n' "$output" | grep -c .)
echo "exit code $code, output: $output"
[ "$code" -eq 0 ] && [ "$lines" -eq 1 ] &&
    [ "$output" = "duskwind: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set)" ]
