#!/usr/bin/env bash
# Figures of the window path on a virtual X server (no GPU): start-up to the first window,
# and CPU use and peak memory over a stretch of play. The game runs as a newcomer starts it,
# with a name given so no key is needed.
#   tools/measure-window.sh [SECONDS] [extra options for the game, e.g. --scale 2]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
game=build/nelavi
[ -x "$game" ] || { echo "build first: cmake --build --preset release"; exit 2; }
data=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null; rm -rf "$data"' EXIT
. tests/own_xvfb.sh
own_xvfb 1600x1200x24 "$data/xvfb.log" || exit 1
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" XDG_CONFIG_HOME="$data/config"

# Start-up: from exec to the window being on the screen, best of five.
best=999999
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$game" --data "$data" --name Tester --max-seconds 2 "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --pid $pid --name "Nelavi" >/dev/null 2>&1; do sleep 0.002; done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ $ms -lt $best ] && best=$ms
  wait $pid || true
done
echo "start-up to the window: $best ms (best of 5)"

# Play: CPU and peak memory of the whole process over the stretch.
/usr/bin/time -f "%U %S %M %e" -o "$data/time" "$game" --data "$data" --name Tester --max-seconds "$seconds" "$@" \
  >/dev/null 2>&1 || true
read -r user sys rss wall < <(tail -1 "$data/time")
awk -v u="$user" -v s="$sys" -v r="$rss" -v w="$wall" \
  'BEGIN { printf "play: cpu %.2f %% of a core over %.1f s, peak memory %.1f MB\n", (u+s)/w*100, w, r/1024 }'
