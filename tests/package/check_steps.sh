# The package tests' steps: a scratch folder T removed on exit, and check DESCRIPTION COMMAND...,
# which runs one step, prints ok or FAILED with the step's output, and remembers a failure.
# Sourced by package_test.sh and library_test.sh.
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failed=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@" >"$T/last.log" 2>&1; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        cat "$T/last.log"
        failed=1
    fi
}
