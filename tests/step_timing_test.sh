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
display=":$((500 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
DISPLAY="$display" SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work" "$probe" 60 5 20 30
