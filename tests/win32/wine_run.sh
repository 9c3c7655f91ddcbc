#!/usr/bin/env bash
# Runs one Windows executable under Wine for CTest (the cross build's emulator). Wine's output goes
# to files, never to a pipe: wineserver and its helpers inherit pipes and keep them open, so a piped
# run would never end. The files are then copied to this script's stdout and stderr, line ends
# turned back into Unix ones for gtest's test discovery.
# The prefix comes from WINEPREFIX (tools/run_windows_tests.sh prepares one); without it a prefix
# in the temporary folder is made on first use.
set -u
: "${WINEPREFIX:=${TMPDIR:-/tmp}/duskwind-wine-prefix}"
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# A fault inside the program is a Windows exception that Wine reports with the program's exit
# code; a SIGSEGV of the wine process itself (status 139) is Wine's own. Under a heavy load one
# such crash was seen twice in one run, both times between two of gtest's own printouts before
# any test code ran, and never again in 1,700 runs of the same tests: run once more then.
for attempt in 1 2; do
    wine "$@" >"$out" 2>"$err" </dev/null
    rc=$?
    [ $rc -eq 139 ] && [ $attempt -eq 1 ] || break
    echo "wine_run: wine itself crashed (SIGSEGV); running once more" >&2
done
tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
exit $rc
