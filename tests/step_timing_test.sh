#!/usr/bin/env bash
# Worm steps in a real window on a virtual X server: the step period against the virtual
# clock, its jitter, and the CPU use. The limits here are generous (test machines are shared
# and noisy): they catch a busy loop or a present per drawing call, not a few per cent. Run
# the probe by hand with tighter limits to see the figures (docs/performance.md).
set -uo pipefail
probe="$1"
if ! command -v Xvfb >/dev/null; then
  if [ "${CI:-}" = "true" ]; then echo "no Xvfb, and CI needs this test"; exit 1; fi
  echo "no Xvfb: skipped"; exit 77
fi
work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/own_xvfb.sh"
own_xvfb 1280x1024x24 "$work/xvfb.log" || exit 1
SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work" "$probe" 60 5 20 30
