#!/usr/bin/env bash
# Renders the same modules with the Linux build's xmrender and the Windows build's xmrender.exe
# (under Wine) and compares the WAV files byte for byte: the 32-bit Windows engine must produce
# exactly the Linux engine's output. Then a render stopped by Ctrl-C must leave no file.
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

# Ctrl-C during a render: the partial file goes and the tool ends with 130. (The partial file is
# still open when the handler deletes it, which only a file opened with delete sharing allows.)
stopped() {
    : "${WINEPREFIX:=${TMPDIR:-/tmp}/duskwind-wine-prefix}"
    export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all}
    wine "$windowsRender" "Z:$W/stress.xm" -o "Z:$W/stopped.wav" --seconds 20000 --quiet \
        >"$W/stopped.log" 2>&1 </dev/null &
    local pid=$!
    for _ in $(seq 300); do
        compgen -G "$W/stopped.wav.*.partial" >/dev/null && break
        sleep 0.1
    done
    if ! compgen -G "$W/stopped.wav.*.partial" >/dev/null; then
        echo "FAILED stop: no partial file appeared"; kill "$pid" 2>/dev/null; return 1
    fi
    pkill -INT -f "Z:$W/stopped.wav"
    wait "$pid"
    local rc=$?
    local left
    left=$(cd "$W" && ls stopped.wav* 2>/dev/null)
    if [ "$rc" = 130 ] && [ -z "$left" ]; then
        echo "ok stop: exit 130, no file left"
    else
        echo "FAILED stop: exit $rc, left: ${left:-nothing}"; cat "$W/stopped.log"; return 1
    fi
}
stopped || failed=$((failed + 1))
[ "$failed" = 0 ]
