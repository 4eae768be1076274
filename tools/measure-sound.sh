#!/usr/bin/env bash
# CPU and wake-ups of the window's sound, from the kernel's counters (/proc), on a virtual X
# server. Per second of the run it prints the whole process's CPU (% of a core) and the audio
# thread's CPU and wake-ups (context switches), then the medians of the stretches asked for.
#   tools/measure-sound.sh [SECONDS] [game options, e.g. --mute]
# The game starts as a newcomer starts it, with a name given so no key is needed: the title,
# then play. GAME=path picks another build; SDL_AUDIODRIVER picks the driver (default dummy).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift || true
game="${GAME:-build/nelavi}"
[ -x "$game" ] || { echo "build first: cmake --build --preset release" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "measure-sound: no Xvfb (tools/install-deps.sh --test)" >&2; exit 2; }
work=$(mktemp -d)
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
display=""
for _ in $(seq 100); do display=$(head -1 "$work/displayfd" 2>/dev/null || true); [ -n "$display" ] && break; sleep 0.05; done
[ -n "$display" ] || { echo "measure-sound: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$display" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" XDG_CONFIG_HOME="$work/config"
"$game" --data "$work" --name Tester --max-seconds $((seconds + 1)) "$@" >/dev/null 2>&1 &
pid=$!
# Nanoseconds on a processor (schedstat) of the whole process and of its audio threads, and
# the audio threads' context switches: each is one wake-up.
sample() {
  local all=0 audio=0 wakes=0 t ns rest
  for t in /proc/$pid/task/*; do
    read -r ns rest <"$t/schedstat" 2>/dev/null || continue
    all=$((all + ns))
    grep -q '^SDLAudio' "$t/comm" 2>/dev/null || continue
    audio=$((audio + ns))
    wakes=$((wakes + $(awk '/ctxt_switches/ {n += $2} END {print n + 0}' "$t/status")))
  done
  echo "$all $audio $wakes $(date +%s%N)"
}
sleep 1
first=$(sample)
prev=$first
for i in $(seq 2 "$seconds"); do
  sleep 1
  [ -d /proc/$pid ] || break
  now=$(sample)
  awk -v a="$prev" -v b="$now" -v i="$i" 'BEGIN { split(a, x, " "); split(b, y, " "); dt = (y[4] - x[4]) / 1e9;
    printf "second %2d: process %.3f %% of a core, audio thread %.3f %%, %d audio wake-ups\n", i,
      (y[1] - x[1]) / 1e9 / dt * 100, (y[2] - x[2]) / 1e9 / dt * 100, (y[3] - x[3]) / dt }'
  prev=$now
done
awk -v a="$first" -v b="$prev" 'BEGIN { split(a, x, " "); split(b, y, " "); dt = (y[4] - x[4]) / 1e9;
  printf "whole stretch of %.1f s: process %.3f %% of a core, audio thread %.3f %%, %.1f audio wake-ups a second\n", dt,
    (y[1] - x[1]) / 1e9 / dt * 100, (y[2] - x[2]) / 1e9 / dt * 100, (y[3] - x[3]) / dt }'
wait $pid 2>/dev/null || true
