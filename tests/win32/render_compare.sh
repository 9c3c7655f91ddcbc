#!/usr/bin/env bash
# Renders the same modules with the Linux build's xmrender and the Windows build's xmrender.exe
# (under Wine) and compares the WAV files byte for byte: the 32-bit Windows engine must produce
# exactly the Linux engine's output.
#   render_compare.sh HOST_XMRENDER WINDOWS_XMRENDER MODULE_WRITER [MORE.xm...]
# MODULE_WRITER (a Linux program) writes the writer-made modules; further modules are added to them.
set -uo pipefail
hostRender=$1
windowsRender=$2
writer=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

"$writer" "$W" || { echo "the module writer failed"; exit 1; }
modules=("$W"/*.xm "$@")
failed=0
# Each module at the intro's rate, and the stress module at two other rates as well.
cases=()
for m in "${modules[@]}"; do cases+=("$m|44100"); done
cases+=("$W/stress.xm|22050" "$W/stress.xm|8000")
for c in "${cases[@]}"; do
    module=${c%|*}
    rate=${c#*|}
    name="$(basename "$module" .xm)-$rate"
    "$hostRender" "$module" -o "$W/$name-linux.wav" --seconds 20 --rate "$rate" >"$W/$name-linux.log" 2>&1 ||
        { echo "FAILED $name: the Linux render failed"; failed=$((failed + 1)); continue; }
    # Wine sees the Unix path through its Z: drive.
    bash "$here/wine_run.sh" "$windowsRender" "Z:$module" -o "Z:$W/$name-windows.wav" --seconds 20 \
        --rate "$rate" >"$W/$name-windows.log" 2>&1 ||
        { echo "FAILED $name: the Windows render failed"; cat "$W/$name-windows.log"; failed=$((failed + 1)); continue; }
    if cmp -s "$W/$name-linux.wav" "$W/$name-windows.wav"; then
        echo "ok $name: $(stat -c %s "$W/$name-linux.wav") bytes identical"
    else
        echo "FAILED $name: $(cmp "$W/$name-linux.wav" "$W/$name-windows.wav" | head -1)"
        failed=$((failed + 1))
    fi
done
echo "$((${#cases[@]} - failed)) of ${#cases[@]} renders identical"
[ "$failed" = 0 ]
