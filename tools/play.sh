#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Options are passed on to it. The best
# list and saved games are kept in the user's data directory, not in the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target nelavi -j "$(nproc)"
data="${XDG_DATA_HOME:-$HOME/.local/share}/nelavi"
mkdir -p "$data"
exec ./build/nelavi --data "$data" "$@"
