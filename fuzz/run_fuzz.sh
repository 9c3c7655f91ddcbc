#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for SECONDS each, starting from the seed modules
# (and the FT2 case modules, where ../shared/ft2-cases lies beside the clone, so that the FT2
# mode's rules are reached from the start), and fails if any target reports a finding.
#   fuzz/run_fuzz.sh BUILD_DIR SECONDS
# BUILD_DIR is configured with -DDUSKWIND_FUZZ=ON and clang; the targets are built first.
set -euo pipefail

if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2

ninja -C "$build" duskwind_fuzz_seeds
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz\/[A-Za-z0-9_]*_fuzzer\): .*/\1/p' | sort -u)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "run_fuzz: no fuzz targets in $build (configure with -DDUSKWIND_FUZZ=ON)" >&2
  exit 2
fi
ninja -C "$build" "${targets[@]}"

seeds=$build/fuzz/seeds
cases=$(cd "$(dirname "$0")/.." && pwd)/../shared/ft2-cases
extra=()
[[ -d $cases ]] && extra=("$cases")
status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=$build/fuzz/corpus/$name
  artifacts=$build/fuzz/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  echo "run_fuzz: $name for ${seconds}s"
  if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds" "${extra[@]}"; then
    echo "run_fuzz: $name reported a finding; reproducers are in $artifacts" >&2
    status=1
  fi
  if compgen -G "$artifacts/*" > /dev/null; then
    echo "run_fuzz: $name left reproducers in $artifacts" >&2
    status=1
  fi
done
exit $status
