#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test stage:
#   default    the whole tree with warnings as errors; unit, golden, resources and e2e tests
#   asan-ubsan the tests again under AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer on)
#   tsan       the threaded tests under ThreadSanitizer
#   fuzz       every libFuzzer target for a bounded time (clang)
#   windows    the 32-bit Windows build: engine tests and the intro under Wine
# Each stage builds only what it runs. The last line totals the test results of all stages.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
logs="$root/build/logs"
mkdir -p "$logs"
jobs=$(nproc)
fuzzSeconds=${DUSKWIND_FUZZ_SECONDS:-60}

bash tools/install_deps.sh build intro test windows || { echo "0 passed, 1 failed"; exit 1; }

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

configure() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSKWIND_WERROR=ON "$@" >/dev/null
}

defaultStage() {
  local b="$root/build/ci"
  configure "$b" || return 1
  ninja -C "$b" || return 1
  (cd "$b" && ctest --output-on-failure -j "$jobs" -LE e2e) || return 1
  # End-to-end tests start their own X and sound servers; they run one at a time.
  (cd "$b" && ctest --output-on-failure -L e2e)
}

asanStage() {
  local b="$root/build/ci-asan"
  configure "$b" -DDUSKWIND_SANITIZE=asan-ubsan -DDUSKWIND_INTRO=OFF -DDUSKWIND_BENCH=OFF || return 1
  ninja -C "$b" || return 1
  (cd "$b" && ctest --output-on-failure -j "$jobs" -LE e2e)
}

tsanStage() {
  local b="$root/build/ci-tsan"
  configure "$b" -DDUSKWIND_SANITIZE=tsan -DDUSKWIND_BENCH=OFF || return 1
  ninja -C "$b" duskwind_thread_tests || return 1
  (cd "$b" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j "$jobs" -L thread)
}

fuzzStage() {
  local b="$root/build/ci-fuzz"
  CC=clang CXX=clang++ configure "$b" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DDUSKWIND_FUZZ=ON -DDUSKWIND_SANITIZE=asan-ubsan -DDUSKWIND_INTRO=OFF -DDUSKWIND_TESTS=OFF \
    -DDUSKWIND_BENCH=OFF || return 1
  ninja -C "$b" || return 1
  bash fuzz/run_fuzz.sh "$b" "$fuzzSeconds"
}

stage default defaultStage
stage asan-ubsan asanStage
stage tsan tsanStage
stage fuzz fuzzStage
windowsStage() {
  DUSKWIND_HOST_BUILD="$root/build/ci" bash tools/run_windows_tests.sh "$root/build/windows"
}

stage windows windowsStage

echo
if [ ${#failedStages[@]} -gt 0 ]; then
  echo "failed stages: ${failedStages[*]}"
fi
echo "$passed passed, $failed failed"
[ ${#failedStages[@]} -eq 0 ]
