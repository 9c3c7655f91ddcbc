#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test stage:
#   default    the whole tree with warnings as errors; unit, golden, resources and e2e tests
#   o0         the golden renders from a build without optimisation
#   asan-ubsan the tests again under AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer on)
#   tsan       the threaded tests under ThreadSanitizer
#   fuzz       every libFuzzer target for a bounded time (clang)
#   windows    the 32-bit Windows build: engine tests and the intro under Wine
#   web        the web page in headless chromium: frames, sound, keys and faults
# Each stage builds only what it runs. The last line totals the test results of all stages.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
logs="$root/build/logs"
mkdir -p "$logs"
jobs=$(nproc)
fuzzSeconds=${DUSKWIND_FUZZ_SECONDS:-60}

bash tools/install_deps.sh build intro test windows web || { echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0
failedStages=()

# Adds the counts from every CTest summary line in a log to the totals.
count() {
  local line
  while read -r line; do
    local bad total
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  done < <(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1")
}

stage() {
  local name=$1; shift
  echo "=== stage $name"
  local start=$SECONDS
  if "$@" 2>&1 | tee "$logs/$name.log"; then
    echo "=== stage $name passed in $((SECONDS - start)) s"
  else
    echo "=== stage $name FAILED after $((SECONDS - start)) s"
    failedStages+=("$name")
    grep -qE 'tests failed out of' "$logs/$name.log" || failed=$((failed + 1))
  fi
  count "$logs/$name.log"
}

# Every build is a preset of CMakePresets.json, so a developer reproduces a stage with the same
# two or three commands.
defaultStage() {
  cmake --preset ci >/dev/null || return 1
  cmake --build --preset ci || return 1
  ctest --preset ci -j "$jobs" || return 1
  # End-to-end tests start their own X and sound servers; they run one at a time.
  ctest --preset ci-e2e
}

# The golden renders again from a build without optimisation: an optimiser that drops a float
# rounding in the mixer shows up as a difference between the two builds.
o0Stage() {
  cmake --preset ci-o0 >/dev/null || return 1
  cmake --build --preset ci-o0 || return 1
  ctest --preset ci-o0 -j "$jobs"
}

asanStage() {
  cmake --preset ci-asan >/dev/null || return 1
  cmake --build --preset ci-asan || return 1
  ctest --preset ci-asan -j "$jobs"
}

tsanStage() {
  cmake --preset ci-tsan >/dev/null || return 1
  cmake --build --preset ci-tsan || return 1
  ctest --preset ci-tsan -j "$jobs"
}

fuzzStage() {
  cmake --preset ci-fuzz >/dev/null || return 1
  cmake --build --preset ci-fuzz || return 1
  bash fuzz/run_fuzz.sh "$root/build/ci-fuzz" "$fuzzSeconds"
}

stage default defaultStage
stage o0 o0Stage
stage asan-ubsan asanStage
stage tsan tsanStage
stage fuzz fuzzStage
windowsStage() {
  DUSKWIND_HOST_BUILD="$root/build/ci" bash tools/run_windows_tests.sh "$root/build/windows"
}

stage windows windowsStage

# The page built with Emscripten and run in headless chromium, compared with the host build's
# desktop frames and offline render.
webStage() {
  DUSKWIND_HOST_BUILD="$root/build/ci" bash tests/web/run_web_tests.sh
}

stage web webStage

echo
if [ ${#failedStages[@]} -gt 0 ]; then
  echo "failed stages: ${failedStages[*]}"
fi
echo "$passed passed, $failed failed"
[ ${#failedStages[@]} -eq 0 ]
