#!/usr/bin/env bash
# The Windows libraries export only the dw_* calls: the DLL's export table, and the global
# definitions in the static archive's symbol table (cdecl names carry a leading underscore). The
# archive's COMDAT copies of the C++ runtime's own code are excepted, since COFF cannot make them
# local safely (cmake/library.cmake): std functions on std types alone (__ZNSt, __ZNKSt, __ZSt,
# and statics within them, __ZZNSt) and the C++ overload of snprintf that mingw's <stdio.h>
# defines inline (__Z8snprintf). None of them names anything of the engine's.
#   windows_symbols.sh NM OBJDUMP libduskwind.dll libduskwind.a
set -uo pipefail
nm=$1 objdump=$2 dll=$3 archive=$4
exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p')
globals=$("$nm" -g --defined-only "$archive" | awk 'NF == 3 && $2 ~ /^[A-Z]$/ {print $3}')
status=0
[ -n "$exports" ] || { echo "the DLL exports nothing"; status=1; }
[ -n "$globals" ] || { echo "the archive defines nothing global"; status=1; }
if grep -v '^dw_' <<<"$exports"; then echo "^ the DLL exports these beside dw_*"; status=1; fi
if grep -vE '^(_dw_|__ZNK?St|__ZSt|__ZZNK?St|__Z8snprintf)' <<<"$globals"; then
    echo "^ the archive defines these globally beside dw_* and the C++ runtime's copies"
    status=1
fi
if grep -i duskwind <<<"$globals"; then echo "^ engine names global in the archive"; status=1; fi
[ "$(sort <<<"$exports")" = "$(grep '^_dw_' <<<"$globals" | sed 's/^_//' | sort)" ] ||
    { echo "the DLL and the archive export different calls"; status=1; }
echo "DLL exports: $(wc -l <<<"$exports"); archive globals: $(wc -l <<<"$globals")"
exit $status
