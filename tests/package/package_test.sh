#!/usr/bin/env bash
# The installed package as an embedder meets it: `cmake --install` into a fresh prefix, then the
# SDL2 example built against that prefix twice, with pkg-config and with find_package, and both
# played for a moment on SDL's dummy audio driver: with plain pkg-config against the shared library,
# with find_package against its default target (the shared library too). Also checks what was
# installed and that the engine library needs nothing beyond the C and C++ runtimes. The symbol
# tables, the static archive and programs with names of the engine's own are library_test.sh's.
#   package_test.sh BUILD_DIR SOURCE_DIR MODULE.xm
set -uo pipefail
build=$1
source=$2
module=$3
source "$(dirname "$0")/check_steps.sh"

prefix=$T/prefix
check "cmake --install into a fresh prefix" cmake --install "$build" --prefix "$prefix"
for f in lib/libduskwind.a lib/libduskwind.so include/duskwind/duskwind.h lib/pkgconfig/duskwind.pc \
    lib/cmake/Duskwind/DuskwindConfig.cmake lib/cmake/Duskwind/DuskwindTargets.cmake \
    bin/duskwind bin/xmrender bin/xmplay; do
    check "installed $f" test -e "$prefix/$f"
done
# Every symbol the library takes from outside must come from the C or C++ runtime or libm.
nm -u "$prefix/lib/libduskwind.a" >"$T/undefined.txt" 2>&1
check "the library needs no SDL, GL, X11 or other library" bash -c \
    "test -s '$T/undefined.txt' && ! grep -E ' (SDL_|gl[A-Z]|glu|X[A-Z]|pa_|av[a-z]*_|sf_)' '$T/undefined.txt'"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
check "the example builds with pkg-config" bash -c "cc -std=c99 -Wall -Wextra -Werror '$source/examples/play_sdl2.c' \
    \$(pkg-config --cflags --libs duskwind) \$(pkg-config --cflags --libs sdl2) -o '$T/play_pkgconfig'"
check "the example builds with find_package" bash -c "cmake -S '$source/examples' -B '$T/examples' -G Ninja \
    -DCMAKE_PREFIX_PATH='$prefix' -DCMAKE_C_FLAGS='-Wall -Wextra -Werror' && cmake --build '$T/examples'"
for program in "$T/play_pkgconfig" "$T/examples/play_sdl2"; do
    check "$(basename "$program") plays the module" env SDL_AUDIODRIVER=dummy LD_LIBRARY_PATH="$prefix/lib" \
        "$program" "$module" 0.3
done
# The second example: a live line of the channels' state, with the order and row it plays.
check "the VU example builds with pkg-config" bash -c "cc -std=c99 -Wall -Wextra -Werror '$source/examples/vu_line.c' \
    \$(pkg-config --cflags --libs duskwind) \$(pkg-config --cflags --libs sdl2) -o '$T/vu_pkgconfig'"
check "vu_line prints the channels as they play" bash -c "env SDL_AUDIODRIVER=dummy LD_LIBRARY_PATH='$prefix/lib' \
    '$T/examples/vu_line' '$module' 0.5 | tr '\r' '\n' | grep -Eq '^ *[0-9]+:[0-9]{3} \|.*N'"
check "vu_line of the pkg-config build runs" env SDL_AUDIODRIVER=dummy LD_LIBRARY_PATH="$prefix/lib" \
    "$T/vu_pkgconfig" "$module" 0.2
refusal=$(LD_LIBRARY_PATH="$prefix/lib" "$T/play_pkgconfig" "$source/README.md" 2>&1)
check "a file that is no module is refused with the engine's reason" grep -q "not an XM module" <<<"$refusal"
exit $failed
