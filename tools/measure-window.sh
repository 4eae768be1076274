#!/usr/bin/env bash
# Figures of the window path on a virtual X server (no GPU): start-up to the first window,
# and CPU use and peak memory over a stretch of play. The game runs as a newcomer starts it,
# with a name given so no key is needed.
#   tools/measure-window.sh [SECONDS] [extra options for the game, e.g. --scale 2]
# With --screens: the cost of the screens that wait for a key (and of the title and of play),
# each over SECONDS (default 8) of the whole process, read from its /proc counters: CPU time
# of all its threads and their wake-ups (context switches).
#   tools/measure-window.sh --screens [SECONDS] [extra options]
# SCREENS=REGEX measures only the screens whose names match (SCREENS='save|title').
# Among them "steered play": the full game's recording replayed in the window (a scored game
# steered as a player steers it), and "peer": build/tools/window_peer, a minimal SDL2 program
# (a 640x480 8-bit surface presented 13 times a second, a 1024-sample stream of silence). At
# the end of each stretch the window must still have the focus: a game that lost it stands
# still and its figure would say nothing. SOUND=1 plays through a PulseAudio server of the
# run's own (a null sink) instead of SDL's dummy driver.
set -euo pipefail
cd "$(dirname "$0")/.."
screens=0
if [ "${1:-}" = "--screens" ]; then screens=1; shift; fi
seconds="${1:-30}"
[ $screens = 1 ] && seconds="${1:-8}"
shift || true
game=${GAME:-build/nelavi}
[ -x "$game" ] || { echo "build first: cmake --build --preset release"; exit 2; }
data=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null; rm -rf "$data"' EXIT
. tests/own_xvfb.sh
own_xvfb 1600x1200x24 "$data/xvfb.log" || exit 1
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" XDG_CONFIG_HOME="$data/config"
if [ "${SOUND:-}" = 1 ]; then
  export PULSE_SERVER="unix:$data/pulse/native" SDL_AUDIODRIVER=pulseaudio
  mkdir -p "$data/pulse"
  HOME="$data/pulse" XDG_RUNTIME_DIR="$data/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=capture rate=48000 format=float32le channels=1" \
    -L "module-native-protocol-unix socket=$data/pulse/native auth-anonymous=1" >"$data/pulse.log" 2>&1 &
  pulse=$!
  trap 'kill ${pulse:-} ${xvfb:-} 2>/dev/null; rm -rf "$data"' EXIT
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
fi

# CPU nanoseconds and context switches of all threads of a process, summed.
counters() {
  local cpu=0 switches=0 t v n
  for t in /proc/$1/task/*; do
    read -r v _ < "$t/schedstat" 2>/dev/null || continue
    cpu=$((cpu + v))
    n=$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null || echo 0)
    switches=$((switches + n))
  done
  echo "$cpu $switches"
}

# One screen: the game started with OPTIONS and driven by SCRIPT (may be empty) at real speed;
# after SETTLE seconds the counters are read twice, $seconds apart.
screen() {
  local name=$1 settle=$2 script=$3
  shift 3
  if [ -n "${SCREENS:-}" ] && ! [[ $name =~ $SCREENS ]]; then return 0; fi
  local dir
  dir=$(mktemp -d -p "$data")
  local args=(--data "$dir" "$@")
  if [ -n "$script" ]; then
    printf '%b' "$script" > "$dir/drive.txt"
    args+=(--script "$dir/drive.txt")
  fi
  local program=("$game" "${args[@]}")
  [ "$name" = peer ] && program=(build/tools/window_peer $((settle + seconds + 5)))
  "${program[@]}" >/dev/null 2>&1 &
  local pid=$!
  sleep "$settle"
  read -r c0 w0 < <(counters $pid)
  local t0; t0=$(date +%s%N)
  sleep "$seconds"
  read -r c1 w1 < <(counters $pid)
  local t1; t1=$(date +%s%N)
  local note=""
  local focus; focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
  xdotool search --pid $pid 2>/dev/null | grep -qx "$focus" || note="  (not measured: the window lost the focus)"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  awk -v n="$name" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v t=$((t1 - t0)) -v note="$note" \
    'BEGIN { printf "%-22s cpu %6.3f %% of a core, %7.1f wake-ups a second%s\n", n, c / t * 100, w / (t / 1e9), note }'
}

if [ $screens = 1 ]; then
  extra=("$@")
  screen "title" 1 "" "${extra[@]}"
  screen "name entry" 28 'idle\n' "${extra[@]}"
  screen "playing" 1 "" --name Tester --warp 3 "${extra[@]}"
  screen "main menu" 2 'polls 2\nkey F2\nidle\n' --name Tester "${extra[@]}"
  screen "help" 2 'polls 2\nkey F1\nidle\n' --name Tester "${extra[@]}"
  screen "save window" 3 'polls 2\nkey F2\nidle\nkey s\nidle\nkey s\nidle\nkey Enter\nidle\n' --name Tester "${extra[@]}"
  screen "question (Esc)" 2 'polls 2\nkey Esc\nidle\n' --name Tester "${extra[@]}"
  screen "steered play" 4 "" --replay tests/fixtures/recordings/full-game.rec "${extra[@]}"
  if [ -x build/tools/window_peer ]; then screen "peer" 1 ""; else echo "peer: build/tools/window_peer is not built"; fi
  exit 0
fi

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
