#!/usr/bin/env bash
# The man pages install with `cmake --install` (component man), carry the project's version,
# format without a warning, and name every option the tool's --help shows; the --help texts fit
# 80 columns.
#   man_pages_test.sh BUILD_DIR VERSION [TOOL_BINARY...]
set -uo pipefail
build=$1
version=$2
shift 2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

cmake --install "$build" --component man --prefix "$T" >"$T/install.log" 2>&1 || { cat "$T/install.log"; fail "install"; }
# The intro's and the tools' pages, and that of any further tool given (built when its packages are).
pages="duskwind xmrender xmplay"
for tool in "$@"; do
    name=$(basename "$tool")
    case " $pages " in *" $name "*) ;; *) pages="$pages $name" ;; esac
done
for page in $pages; do
    file="$T/share/man/man1/$page.1"
    [ -f "$file" ] || { fail "$page.1 is not installed"; continue; }
    grep -q "@VERSION@" "$file" && fail "$page.1 still holds @VERSION@"
    grep -q "\"Duskwind $version\"" "$file" || fail "$page.1 does not carry version $version"
    warnings=$(groff -man -Tutf8 -ww -z "$file" 2>&1)
    [ -z "$warnings" ] || fail "$page.1 formats with warnings: $warnings"
done

# Every long and short option in a tool's usage text is described in its page, where roff writes
# each dash as \-; and the usage text fits an 80-column terminal.
for tool in "$@"; do
    name=$(basename "$tool")
    file="$T/share/man/man1/$name.1"
    wide=$("$tool" --help | awk 'length > 79')
    [ -z "$wide" ] || fail "$name --help has lines wider than 79 columns: $wide"
    options=$("$tool" --help | grep -oE '(^|[ [|,])--?[A-Za-z][A-Za-z-]*' | sed 's/^[ [|,]//' | sort -u)
    [ -n "$options" ] || fail "$name --help shows no options"
    for option in $options; do
        grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$file" || fail "$name.1 does not describe $option"
    done
done
[ "$failed" = 0 ] && echo "man pages: installed, version $version, clean, every option described"
exit $failed
