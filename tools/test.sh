#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: optimised with GCC; under
# AddressSanitizer and UndefinedBehaviorSanitizer with recovery off (any undefined behaviour or
# leak of ours fails the run); and the fuzz targets, a clang build of all of src/ with
# warnings as errors, each run for a while (FUZZ_SECONDS, default 10). `tools/test.sh clang`
# builds and runs the whole suite with clang as well (left out of the default run to keep it
# short); `web` builds the browser build with emscripten and plays it in headless chromium
# (tools/web.sh test); `tools/test.sh release` (or debug, fuzz, web) runs one stage. The
# server's tests (CTest label "server": nelavi-server over loopback against SQLite and a
# PostgreSQL cluster they start themselves) run in the release and debug stages;
# `tools/test.sh server` runs only them, optimised.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --test
stages=("$@")
[ $# -eq 0 ] && stages=(release debug fuzz web)
for stage in "${stages[@]}"; do
  echo "== $stage"
  if [ "$stage" = server ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" --target nelavi_server_tests
    ctest --preset release -j "$(nproc)" -L server
    continue
  fi
  if [ "$stage" = web ]; then
    tools/web.sh test
    # Watching from the server's page: the server serves the browser build under /play/.
    cmake --build --preset release -j "$(nproc)" --target nelavi nelavi-server >/dev/null
    node tests/server/watch_test.mjs build-web build/nelavi-server build/nelavi
    continue
  fi
  cmake --preset "$stage" >/dev/null
  cmake --build --preset "$stage" -j "$(nproc)"
  case "$stage" in
    fuzz)
      for target in build-fuzz/fuzz/fuzz_*; do
        name=$(basename "$target" | sed 's/^fuzz_//')
        # The corpus, and a temporary directory of the target's own for its scratch files, so
        # that nothing is left behind even when the target fails.
        work=$(mktemp -d) scratch=$(mktemp -d)
        cp fuzz/corpus/"$name"/* "$work"/
        TMPDIR="$scratch" "$target" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=0 \
          -artifact_prefix=build-fuzz/ "$work" >"build-fuzz/$name.log" 2>&1 ||
          { tail -30 "build-fuzz/$name.log"; rm -rf "$work" "$scratch"; echo "fuzz target $name failed"; exit 1; }
        rm -rf "$work" "$scratch"
        echo "fuzz_$name: $(grep -o 'Done [0-9]* runs' "build-fuzz/$name.log")"
      done
      ;;
    *)
      # The window's timing and the package are checked once, in the optimised build; clang
      # runs the headless suite.
      # (CTest labels: window, timing, package.)
      exclude=""
      [ "$stage" = debug ] && exclude="timing|package"
      [ "$stage" = clang ] && exclude="window|package"
      ctest --preset "$stage" -j "$(nproc)" ${exclude:+-LE "$exclude"}
      # The benchmarks must keep working: a short run, no timing checked.
      if [ "$stage" = release ]; then build/bench/nelavi_bench --benchmark_min_time=0.01 >/dev/null; fi
      ;;
  esac
done
