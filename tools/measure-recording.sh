#!/usr/bin/env bash
# What recording every game costs. In the window under Xvfb: the processor time of the same
# scripted game (a key every 250 ms for 20 s, then ESC and J to the exit screen), once with
# replays/ as usual and once where replays/ is taken by a file, so nothing is recorded; each
# run RUNS times, the median. Headless: the same game played as fast as possible with and
# without --keep-replays, and the replay of the golden full game, which also checks a screen
# checksum at every key.
#   tools/measure-recording.sh [BUILD-DIR]    (default build/; RUNS=5)
set -euo pipefail
build="${1:-build}"
game="$build/nelavi"
runs="${RUNS:-5}"
out=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null; rm -rf "$out"' EXIT
{
  for _ in $(seq 80); do printf 'wait 250\nkey Right\n'; done
  printf 'key Esc\nwait 500\nkey j\n'
} >"$out/game.txt"
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 20 number <&3
export DISPLAY=":$number" SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$out/config"
window_cpu() {  # $1: "on" or "off"; prints user+system seconds of one run
  rm -rf "$out/data" && mkdir -p "$out/data"
  [ "$1" = off ] && echo taken >"$out/data/replays"
  /usr/bin/time -f "%U %S" -o "$out/time" "$game" --data "$out/data" --script "$out/game.txt" --scale 1 --mute \
    --name Tester >/dev/null 2>&1 || true
  awk '{print $1 + $2}' "$out/time"
}
for mode in on off; do
  for _ in $(seq "$runs"); do window_cpu $mode; done | median >"$out/window-$mode"
done
echo "window, 21 s game, processor seconds (median of $runs): recording $(cat "$out/window-on"), not recording $(cat "$out/window-off")"
[ -f "$out/data/besten.dat" ] || echo "(the window game wrote no best list)"

headless() {  # $1: extra option; prints wall seconds of one run
  rm -rf "$out/h" && mkdir -p "$out/h"
  /usr/bin/time -f "%e" -o "$out/time" "$game" --headless --data "$out/h" --script "$out/game.txt" --name Tester \
    $1 >/dev/null 2>&1 || true
  cat "$out/time"
}
for _ in $(seq "$runs"); do headless --keep-replays; done | median >"$out/h-on"
for _ in $(seq "$runs"); do headless ""; done | median >"$out/h-off"
echo "headless, the same game: $(cat "$out/h-on") s with --keep-replays, $(cat "$out/h-off") s without (median of $runs)"
recording="$(dirname "$0")/../tests/fixtures/recordings/full-game.rec"
micros=$(grep -m1 '^exit' -B1 "$recording" | awk '/^at /{print $2}')
keys=$(grep -c '^key ' "$recording")
for _ in $(seq "$runs"); do
  # A fresh data directory each time: the golden recording carries no data files of its own.
  rm -rf "$out/r" && mkdir -p "$out/r"
  /usr/bin/time -f "%e" -o "$out/time" "$game" --headless --replay "$recording" --data "$out/r" --shots "$out/r" >/dev/null 2>&1 ||
    echo "the replay of $recording ended otherwise than recorded" >&2
  cat "$out/time"
done | median >"$out/replay"
awk -v s="$(cat "$out/replay")" -v m="$micros" -v k="$keys" 'BEGIN {
  printf "headless replay of full-game.rec (%d keys, %.0f s of game time): %.2f s, %.0f game seconds a second\n", k, m / 1e6, s, m / 1e6 / s }'
