#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten (installed when missing) into
# build-web/: index.html, nelavi.js and nelavi.wasm. `tools/web.sh serve` then serves it at
# http://localhost:8080/ (python3's http.server); `tools/web.sh test` runs it in Debian's
# chromium, headless, driven by playwright-core from npm (both installed when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! command -v emcc >/dev/null; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends emscripten >/dev/null
fi
export NODE_PATH=/usr/share/nodejs  # Debian's acorn for emscripten's optimizer
emcmake cmake -B build-web -DCMAKE_BUILD_TYPE=Release -DNELAVI_TESTS=OFF -DNELAVI_BENCH=OFF -DNELAVI_TOOLS=OFF >/dev/null
cmake --build build-web -j "$(nproc)" --target nelavi
cp web/index.html build-web/index.html
echo "built build-web/: $(( ($(gzip -c build-web/nelavi.wasm | wc -c) + $(gzip -c build-web/nelavi.js | wc -c) + $(gzip -c build-web/index.html | wc -c)) / 1024 )) KiB gzipped"
if [ "${1:-}" = test ]; then
  if ! command -v chromium >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends chromium >/dev/null
  fi
  [ -d web/test/node_modules/playwright-core ] || (cd web/test && npm install --no-audit --no-fund --silent)
  # The headless backend's picture of the help window, to compare the canvas with.
  cmake --preset release >/dev/null && cmake --build --preset release --target nelavi -j "$(nproc)" >/dev/null
  shots=$(mktemp -d)
  printf 'polls 20\nkey F1\nidle\nshot help.png\n' >"$shots/s.txt"
  build/nelavi --headless --name Web --script "$shots/s.txt" --shots "$shots" --data "$shots" || true
  node web/test/browser_test.mjs build-web "$shots/help.png"
  status=$?
  rm -rf "$shots"
  exit $status
fi
if [ "${1:-}" = serve ]; then
  echo "serving at http://localhost:8080/"
  cd build-web && exec python3 -m http.server 8080
fi
