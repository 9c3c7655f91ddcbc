#!/usr/bin/env bash
# The installed libraries as an embedder meets them: the install component "library" into a fresh
# prefix (the CI's unoptimised stage runs this against its Debug build of the libraries), then
#  - both libraries export only the dw_* calls, and every call the header declares;
#  - the shared library is libduskwind.so.MAJOR by its SONAME and needs only the C and C++
#    runtimes;
#  - a C++ program defining the engine's internal names for its own things (namesake.cpp) and a
#    C program with a global silentSample of its own (c_player.c), built without optimisation
#    against the shared library (plain pkg-config) and the static archive (duskwind-static),
#    play the module with the bytes of the pinned render;
#  - a plugin (-shared -fPIC) links with the static archive inside it;
#  - the header's version macros say what dw_version() says, and the C99 test makes every call.
#   library_test.sh BUILD_DIR SOURCE_DIR MODULE.xm GOLDEN_NAME
set -uo pipefail
build=$1
source=$2
module=$3
golden=$4
source "$(dirname "$0")/check_steps.sh"

prefix=$T/prefix
check "cmake --install of the library into a fresh prefix" cmake --install "$build" --prefix "$prefix" \
    --component library
lib=$prefix/lib
header=$prefix/include/duskwind/duskwind.h
major=$(sed -n 's/^#define DUSKWIND_VERSION_MAJOR \([0-9]*\)$/\1/p' "$header")
for f in libduskwind.a libduskwind.so "libduskwind.so.$major" pkgconfig/duskwind.pc pkgconfig/duskwind-static.pc; do
    check "installed lib/$f" test -e "$lib/$f"
done
check "the shared library's SONAME is libduskwind.so.$major" bash -c \
    "readelf -d '$lib/libduskwind.so' | grep -q 'Library soname: \[libduskwind.so.$major\]'"
check "the shared library needs only the C and C++ runtimes" bash -c \
    "! readelf -d '$lib/libduskwind.so' | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' |
       grep -vE '^(libstdc\+\+\.so|libm\.so|libgcc_s\.so|libc\.so)'"

# Exported names: global definitions in the dynamic symbol table and in the archive's symbol
# table. Nothing is excepted: the archive's copies of std templates are made local as well.
nm -D --defined-only "$lib/libduskwind.so" | awk '$2 ~ /^[A-Z]$/ {print $3}' | sort >"$T/shared.txt"
nm -g --defined-only "$lib/libduskwind.a" | awk 'NF == 3 && $2 ~ /^[A-Z]$/ {print $3}' | sort >"$T/static.txt"
sed -n 's/^DW_API .*[ *]\(dw_[a-z0-9_]*\)(.*/\1/p' "$header" | sort >"$T/declared.txt"
check "the header declares dw_* calls" test -s "$T/declared.txt"
check "the C99 test (tests/core/api_from_c.c) makes every call the header declares" bash -c \
    "while read -r call; do grep -q \"\$call(\" '$source/tests/core/api_from_c.c' || echo \"\$call\"; done <'$T/declared.txt' |
       { ! grep .; }"
for kind in shared static; do
    check "the $kind library exports only dw_* names" bash -c "! grep -v '^dw_' '$T/$kind.txt'"
    check "the $kind library exports every call the header declares" \
        bash -c "comm -23 '$T/declared.txt' '$T/$kind.txt' | { ! grep .; }"
done

export PKG_CONFIG_PATH=$lib/pkgconfig
blockFrames() { echo $(( ($1 * 20 / 1000 + 3) & ~3 )); }
read -r _ rate blocks sha < <(grep "^$golden " "$source/tests/golden/golden_hashes.txt")
frames=$(( blocks * $(blockFrames "$rate") ))
plays() {  # plays PROGRAM: its render of the module is the pinned one
    local out
    case $1 in
        *namesake*) LD_LIBRARY_PATH=$lib "$1" "$module" "$rate" "$frames" >"$T/pcm" || return 1 ;;
        *) LD_LIBRARY_PATH=$lib "$1" "$module" "$rate" "$frames" "$T/pcm" || return 1 ;;
    esac
    out=$(sha256sum <"$T/pcm" | cut -d' ' -f1)
    [ "$out" = "$sha" ] || { echo "render $out, pinned $sha"; return 1; }
}
check "a C++ program with the engine's names builds against the shared library (-O0)" bash -c \
    "c++ -std=c++17 -O0 -g -Wall -Werror '$source/tests/package/namesake.cpp' \
        \$(pkg-config --cflags --libs duskwind) -o '$T/namesake_shared'"
check "a C++ program with the engine's names builds against the static archive (-O0)" bash -c \
    "c++ -std=c++17 -O0 -g -Wall -Werror '$source/tests/package/namesake.cpp' \
        \$(pkg-config --cflags --libs --static duskwind-static) -o '$T/namesake_static'"
check "a C program builds with plain pkg-config --libs duskwind" bash -c \
    "cc -std=c99 -O0 -g -Wall -Wextra -Werror '$source/tests/package/c_player.c' \
        \$(pkg-config --cflags --libs duskwind) -o '$T/c_shared'"
check "a C program builds with the static archive" bash -c \
    "cc -std=c99 -O0 -g -Wall -Wextra -Werror '$source/tests/package/c_player.c' \
        \$(pkg-config --cflags --libs --static duskwind-static) -o '$T/c_static'"
for program in namesake_shared namesake_static c_shared c_static; do
    check "$program plays the module as pinned ($golden)" plays "$T/$program"
done
check "the C programs really link the library each names" bash -c \
    "readelf -d '$T/c_shared' | grep -q 'libduskwind.so.$major' && ! readelf -d '$T/c_static' | grep -q libduskwind"

check "a plugin links with the static archive inside it" bash -c \
    "cc -shared -fPIC -Wall -Werror '$source/tests/package/plug.c' \$(pkg-config --cflags --libs --static duskwind-static) \
        -Wl,-z,defs -o '$T/plug.so' && ! readelf -d '$T/plug.so' | grep -q libduskwind"
check "a plugin links with plain pkg-config --static duskwind" bash -c \
    "cc -shared -fPIC -Wall -Werror '$source/tests/package/plug.c' \$(pkg-config --cflags --libs --static duskwind) \
        -o '$T/plug_shared.so'"

cat >"$T/version.c" <<'C'
#include <duskwind/duskwind.h>
#include <stdio.h>
#include <string.h>
int main(void) {
    char expected[32];
    snprintf(expected, sizeof expected, "%d.%d.%d", DUSKWIND_VERSION_MAJOR, DUSKWIND_VERSION_MINOR,
             DUSKWIND_VERSION_PATCH);
    return strcmp(expected, DUSKWIND_VERSION_STRING) == 0 && strcmp(dw_version(), DUSKWIND_VERSION_STRING) == 0 ? 0 : 1;
}
C
check "the version macros say what dw_version() says" bash -c \
    "cc -std=c99 '$T/version.c' \$(pkg-config --cflags --libs duskwind) -o '$T/version' && LD_LIBRARY_PATH='$lib' '$T/version'"
check "pkg-config's version is the header's" bash -c \
    "[ \"\$(pkg-config --modversion duskwind)\" = \"\$(sed -n 's/^#define DUSKWIND_VERSION_STRING \"\(.*\)\"$/\1/p' '$header')\" ]"
exit $failed
