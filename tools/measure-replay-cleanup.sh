#!/usr/bin/env bash
# How many data directories of replays stay under the temporary directory when replays end
# other than at their end, and how many are still there after the next start. TRIALS replays
# of a recording in the window of a virtual X server, each ended 0.3 to 1.5 s in by, in turn,
# SIGINT, SIGTERM, SIGHUP, its X server killed, and SIGKILL.
#   tools/measure-replay-cleanup.sh [BINARY] [TRIALS]      (default build/nelavi, 100)
set -uo pipefail
cd "$(dirname "$0")/.."
game="$(realpath "${1:-build/nelavi}")"
trials="${2:-100}"
out=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null; rm -rf "$out"' EXIT
. tests/own_xvfb.sh
mkdir -p "$out/tmp"
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/share" LC_ALL=C.UTF-8
# A recording that carries a data line, so a replay of any version makes a directory.
f=tests/fixtures/recordings/full-game.rec
{ head -1 "$f"; echo "# data besten.dat missing"; tail -n +2 "$f"; } >"$out/game.rec"
# Each trial has a temporary directory of its own, so a start does not count for another.
left() { find "$1" -mindepth 1 -maxdepth 1 -name 'nelavi-*' | wc -l; }
endings=(INT TERM HUP display KILL)
declare -A leftBy
for e in "${endings[@]}"; do leftBy[$e]=0; done
for i in $(seq 0 $((trials - 1))); do
  ending=${endings[$((i % ${#endings[@]}))]}
  own_xvfb 800x600x24 "$out/xvfb.log" || exit 1
  mkdir -p "$out/tmp/$i"
  TMPDIR="$out/tmp/$i" env --default-signal=INT "$game" --replay "$out/game.rec" --scale 1 >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.3 + 1.2 * r / 32768 }')"
  case $ending in
    display) kill $xvfb ;;
    *) kill -"$ending" $pid ;;
  esac
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
  leftBy[$ending]=$((leftBy[$ending] + $(left "$out/tmp/$i")))
done
total=0 after=0
for i in $(seq 0 $((trials - 1))); do
  total=$((total + $(left "$out/tmp/$i")))
  TMPDIR="$out/tmp/$i" "$game" --headless --replay "$out/game.rec" >/dev/null 2>&1
  after=$((after + $(left "$out/tmp/$i")))
done
echo "$trials replays ended early: $total directories left (SIGINT ${leftBy[INT]}, SIGTERM ${leftBy[TERM]}, SIGHUP ${leftBy[HUP]}, lost display ${leftBy[display]}, SIGKILL ${leftBy[KILL]}); after the next start: $after"
