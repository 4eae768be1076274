#!/usr/bin/env bash
# Installs from Debian's archive what building and playing Nelavi need, and with --test what
# the tests need as well (a virtual X server and xdotool for the window test, appstreamcli and
# lintian for the package test, a PulseAudio server and its tools for the sound test, PostgreSQL
# for the server's tests); with
# --web what the browser build and its test need (emscripten, chromium, and playwright-core
# from npm into web/test). Only missing packages
# are installed; apt-get runs through sudo when not root.
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libx11-dev libpng-dev libgtest-dev libbenchmark-dev
          libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpqxx-dev libssl-dev)  # nelavi-server
case "${1:-}" in
  --test) packages+=(xvfb openbox xdotool imagemagick x11-utils clang dpkg-dev appstream lintian pulseaudio pulseaudio-utils
                    postgresql  # the server's tests start a PostgreSQL cluster of their own
                    systemd) ;;  # systemd-analyze checks the server's unit
  --fonts) packages+=(python3 hershey-fonts-data console-setup-linux xfonts-75dpi pcf2bdf  # tools/gen_fonts.py
                      tesseract-ocr tesseract-ocr-deu imagemagick) ;;  # tools/measure-ocr.sh
  --web)
    packages+=(emscripten binaryen chromium nodejs)  # binaryen: wasm-opt, which tools/web.sh runs
    command -v npm >/dev/null || packages+=(npm)  # some nodejs packages bring their own npm
    ;;
  "") ;;
  *) echo "usage: $0 [--test|--fonts|--web]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ "${1:-}" = --web ] && [ ! -f "$(dirname "$0")/../web/test/node_modules/playwright-core/package.json" ]; then
  # The browser test's driver (no browser of its own: it runs Debian's chromium).
  echo "Installing: playwright-core (npm)"
  (cd "$(dirname "$0")/../web/test" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --silent) ||
    { echo "install-deps: npm could not install playwright-core" >&2; exit 1; }
fi
