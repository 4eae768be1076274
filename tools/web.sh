#!/usr/bin/env bash
# The browser build. `tools/web.sh` builds it with Debian's emscripten into build-web/
# (index.html, nelavi.js, nelavi.wasm, touch.js, the service worker sw.js, the manifest and its
# icons); `tools/web.sh serve [PORT]` then serves that folder on
# http://127.0.0.1:PORT/ (8080 when not given; this machine only, compressed); `tools/web.sh
# test` runs the browser test in Debian's chromium, headless, driven by playwright-core.
# What is missing is installed first (tools/install-deps.sh --web).
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-build}"
case "$mode" in
  build|serve|test) ;;
  *) echo "usage: $0 [build|serve [PORT]|test [CASE ...]]" >&2; exit 2 ;;
esac
tools/install-deps.sh --web
export NODE_PATH=/usr/share/nodejs  # Debian's acorn for emscripten's optimizer
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
emcmake cmake -B build-web -DCMAKE_BUILD_TYPE=Release -DNELAVI_TESTS=OFF -DNELAVI_BENCH=OFF -DNELAVI_TOOLS=OFF >/dev/null
cmake --build build-web -j "$jobs" --target nelavi >build-web/build.log 2>&1 || { tail -30 build-web/build.log; echo "web: the emscripten build failed" >&2; exit 1; }
# emscripten's own -Oz pass once more until it gains nothing: some 5 KB less to download
# (once for each module linked, so a build that links nothing leaves the module as it was).
if [ build-web/nelavi.wasm -nt build-web/wasm-opt.stamp ]; then
  wasm-opt -Oz --converge --enable-bulk-memory --enable-sign-ext --enable-mutable-globals --enable-nontrapping-float-to-int \
    build-web/nelavi.wasm -o build-web/nelavi.wasm
  touch build-web/wasm-opt.stamp
fi
cp web/index.html web/touch.js web/shared-list.js web/manifest.webmanifest build-web/
node web/icons.mjs build-web
# The offline copy's version: the build's own files, so a new build replaces the kept copy whole.
version=$(cat build-web/index.html build-web/nelavi.js build-web/nelavi.wasm build-web/touch.js build-web/shared-list.js build-web/manifest.webmanifest | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/" web/sw.js >build-web/sw.js
size() { gzip -9 -c "build-web/$1" | wc -c; }
# What a first visit downloads: the page, its script and module, the worker and the manifest
# (the icons come only when the page is installed).
total=0
for f in index.html nelavi.js nelavi.wasm touch.js shared-list.js sw.js manifest.webmanifest; do total=$(( total + $(size "$f") )); done
echo "built build-web/: $(( total / 1024 )) KiB gzipped ($total bytes)"
case "$mode" in
  serve)
    exec node web/serve.mjs build-web "${2:-8080}"
    ;;
  test)
    shift
    # The headless backend's picture of the help window, to compare the canvas with.
    cmake --preset release >/dev/null
    cmake --build --preset release --target nelavi nelavi-server -j "$jobs" >/dev/null
    shots=$(mktemp -d)
    trap 'rm -rf "$shots"' EXIT
    printf 'polls 20\nkey F1\nidle\nshot help.png\n' >"$shots/s.txt"
    build/nelavi --headless --name Web --script "$shots/s.txt" --shots "$shots" --data "$shots" >/dev/null || true
    [ -s "$shots/help.png" ] || { echo "web: the headless backend wrote no picture of the help window" >&2; exit 1; }
    # The shared best list's server serves the page in one case, replaying with the game.
    NELAVI_SERVER="$PWD/build/nelavi-server" NELAVI_GAME="$PWD/build/nelavi" \
      node web/test/browser_test.mjs build-web "$shots/help.png" "$@"
    ;;
esac
