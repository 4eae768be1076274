#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Options are passed on to it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target nelavi -j "$(nproc)"
exec ./build/nelavi "$@"
