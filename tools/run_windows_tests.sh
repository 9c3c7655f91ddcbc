#!/usr/bin/env bash
# The 32-bit Windows stage: cross-builds GoogleTest, the engine's test suite, the tools and the
# intro with mingw-w64, then runs the suite under Wine through CTest (the same tests as the Linux
# build, held to the same results), the render comparison with the Linux build, and the intro's
# end-to-end test under Wine in Xvfb with a PulseAudio null sink.
#   tools/run_windows_tests.sh [BUILD_ROOT]     (default build/windows)
#   DUSKWIND_HOST_BUILD=DIR: a Linux build whose xmrender and module writer to compare against
# Prints CTest's summary lines, so a caller can add up the results. The Wine prefix is made once
# under BUILD_ROOT (about 20 s and 1.3 GB) and reused.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(readlink -m "${1:-$root/build/windows}")
mkdir -p "$out"
jobs=$(nproc)
toolchain="$root/cmake/toolchain-i686-mingw.cmake"

bash tools/install_deps.sh build test windows || exit 1

export WINEPREFIX="$out/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY PULSE_SERVER
trap 'wineserver -k >/dev/null 2>&1' EXIT

status=0
step() { echo "=== windows: $*"; }

step "GoogleTest for i686 mingw"
if [ ! -f "$out/gtest-install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$out/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out/gtest-install" >/dev/null &&
        ninja -C "$out/gtest" install >/dev/null || { echo "GoogleTest cross build failed"; exit 1; }
fi

step "Wine prefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    start=$SECONDS
    wineboot -i >"$out/wineboot.log" 2>&1 </dev/null
    wineserver -w
    echo "prefix made in $((SECONDS - start)) s"
fi
# One server for the whole stage, so each test's Wine start is short. Its output goes to a file:
# a server that inherits a pipe holds it open for ever.
wineserver -p >"$out/wineserver.log" 2>&1 </dev/null

step "Linux tools for the comparisons (xmrender and the module writer)"
# A Linux build that already holds both (DUSKWIND_HOST_BUILD, as the full test run passes) is
# used as it is; otherwise the two are built here.
host=${DUSKWIND_HOST_BUILD:-$out/host}
hostArgs=()
if [ ! -x "$host/tools/xmrender" ] || [ ! -x "$host/tests/win32/duskwind_write_render_modules" ]; then
    host=$out/host
    cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSKWIND_INTRO=OFF \
        -DDUSKWIND_BENCH=OFF >/dev/null &&
        ninja -C "$host" xmrender duskwind_write_render_modules >"$out/host-build.log" 2>&1
fi
[ -x "$host/tools/xmrender" ] && [ -x "$host/tests/win32/duskwind_write_render_modules" ] &&
    hostArgs=(-DDUSKWIND_HOST_XMRENDER="$host/tools/xmrender"
              -DDUSKWIND_HOST_MODULE_WRITER="$host/tests/win32/duskwind_write_render_modules")
if [ ${#hostArgs[@]} -eq 0 ]; then
    echo "no Linux xmrender: the render comparison and the audio check are left out"
    [ "${CI:-}" = true ] && status=1  # in CI a check left out is a failure
fi

step "cross build (the intro, the tools and the test suite)"
cmake --preset i686-windows-tests -B "$out/tests" -DGTest_DIR="$out/gtest-install/lib/cmake/GTest" \
    "${hostArgs[@]}" >/dev/null || exit 1
# Warnings are errors in the Linux stage; the cross compiler's extra ones are reported here but
# stop nothing, and a target that fails to build fails its tests below instead of the stage.
ninja -C "$out/tests" -k 0 || status=1
exe="$out/tests/shell/win32/duskwind.exe"
if [ -f "$exe" ]; then
    echo "duskwind.exe: $(stat -c %s "$exe") bytes; imports: $(i686-w64-mingw32-objdump -p "$exe" |
        sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')"
fi

step "engine tests under Wine"
# xmrender_test starts xmrender by its Unix path through the C library's process calls, which
# cannot work inside Wine; the Windows xmrender is held to the Linux one by win32_render_compare.
(cd "$out/tests" && ctest --output-on-failure -j "$jobs" -LE e2e -E '^xmrender_test$') || status=1

step "end-to-end under Wine"
wineserver -k >/dev/null 2>&1
(cd "$out/tests" && ctest --output-on-failure -L e2e) || status=1

exit $status
