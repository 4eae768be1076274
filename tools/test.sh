#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer with recovery off (any undefined behaviour or
# leak of ours fails the run). `tools/test.sh release` or `tools/test.sh debug` runs one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --test
presets=("${@:-release}")
[ $# -eq 0 ] && presets=(release debug)
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset" -j "$(nproc)"
  # The benchmarks must keep working: a short run, no timing checked.
  if [ "$preset" = release ]; then build/bench/nelavi_bench --benchmark_min_time=0.01 >/dev/null; fi
done
