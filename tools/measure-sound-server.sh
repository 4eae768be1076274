#!/usr/bin/env bash
# The window's sound through a PulseAudio server of its own (a null sink of 32-bit float at
# 48 kHz, its monitor captured), on a virtual X server:
#   - the latency PulseAudio reports for the game's stream (its buffer and the sink's), median
#     of readings every half second, to which the game's own lag is added;
#   - the capture against the game's WAV of the same run (capture_compare): sounding time and
#     stretches of sound; a dropout inside a tone is a stretch more;
#   - with STALL_MS=N, the whole game is stopped (SIGSTOP) for N ms once a second: a late
#     audio thread, as a loaded machine gives.
#   - with RUNS=N, N runs of SECONDS each (the title by default, as a newcomer sees it), each
#     capture compared with its own WAV: the runs whose capture has more stretches than the
#     WAV (a dropout inside a tone) are counted; the latency is not read then.
#   tools/measure-sound-server.sh [SECONDS] [game options]      (GAME=path for another build)
# The game starts as a newcomer starts it, with the title; `--name Tester` among the game
# options skips it and starts play at once.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-25}"
shift || true
game="${GAME:-build/nelavi}"
compare=build/tests/capture_compare
for t in Xvfb pulseaudio parec pactl; do command -v $t >/dev/null || { echo "no $t (tools/install-deps.sh --test)" >&2; exit 2; }; done
[ -x "$game" ] && [ -x "$compare" ] || { echo "build first: cmake --build --preset release" >&2; exit 2; }
out=$(mktemp -d)
trap 'kill ${capture:-} ${pulse:-} ${xvfb:-} 2>/dev/null; rm -rf "$out"' EXIT
export PULSE_SERVER="unix:$out/pulse/native"
mkdir -p "$out/pulse" "$out/data"
HOME="$out/pulse" XDG_RUNTIME_DIR="$out/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --use-pid-file=no --log-target=stderr \
  -L "module-null-sink sink_name=capture rate=48000 format=float32le channels=1" \
  -L "module-native-protocol-unix socket=$out/pulse/native auth-anonymous=1" >"$out/pulse.log" 2>&1 &
pulse=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
exec 3<>"$out/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do display=$(head -1 "$out/displayfd" 2>/dev/null || true); [ -n "${display:-}" ] && break; sleep 0.05; done
export DISPLAY=":$display" SDL_AUDIODRIVER=pulseaudio XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/share"
if [ -n "${RUNS:-}" ]; then
  dropouts=0
  for i in $(seq "$RUNS"); do
    rm -rf "$out/data"; mkdir -p "$out/data"
    parec -d capture.monitor --format=float32le --rate=48000 --channels=1 --latency-msec=5 >"$out/capture.raw" 2>/dev/null &
    capture=$!
    sleep 0.3
    "$game" --data "$out/data" --max-seconds "$seconds" --wav "$out/game.wav" "$@" 2>"$out/game.err" || true
    sleep 0.5
    kill $capture; wait $capture 2>/dev/null || true
    capture=""
    line=$("$compare" "$out/game.wav" "$out/capture.raw" 48000 0 1000 || true)
    echo "run $i: $line"
    w=$(sed -n 's/.*stretches: WAV \([0-9]*\), capture \([0-9]*\).*/\1 \2/p' <<<"$line")
    read -r ws cs <<<"$w"
    [ -n "${cs:-}" ] && [ "$cs" -gt "$ws" ] && dropouts=$((dropouts + 1))
    [ -s "$out/game.err" ] && { echo "  the game said: $(head -2 "$out/game.err")"; }
  done
  echo "$dropouts of $RUNS runs with more stretches of sound than their WAV (a dropout inside a tone)"
  exit 0
fi
parec -d capture.monitor --format=float32le --rate=48000 --channels=1 --latency-msec=5 >"$out/capture.raw" 2>/dev/null &
capture=$!
sleep 0.3
"$game" --data "$out/data" --max-seconds "$seconds" --wav "$out/game.wav" "$@" 2>"$out/game.err" &
run=$!
: >"$out/latency"
next=$(($(date +%s%N) + 1000000000))
while kill -0 $run 2>/dev/null; do
  if [ -n "${STALL_MS:-}" ] && [ "$(date +%s%N)" -ge "$next" ]; then
    kill -STOP $run 2>/dev/null || true
    sleep "$(awk -v m="$STALL_MS" 'BEGIN { print m / 1000 }')"
    kill -CONT $run 2>/dev/null || true
    next=$((next + 1000000000))
  fi
  pactl list sink-inputs 2>/dev/null | awk '/Buffer Latency/ {b = $3} /Sink Latency/ {s = $3} END { if (b != "") print b, s }' >>"$out/latency"
  sleep 0.25
done
wait $run || true
sleep 0.5
kill $capture; wait $capture 2>/dev/null || true
capture=""
# Readings of a stream at rest (nothing in its buffer) say nothing of the latency of a tone.
awk '$1 > 0 { print $1, $1 + $2 }' "$out/latency" >"$out/playing"
if [ -s "$out/playing" ]; then
  n=$(wc -l <"$out/playing")
  buffer=$(cut -d' ' -f1 "$out/playing" | sort -n | sed -n "$(((n + 1) / 2))p")
  total=$(cut -d' ' -f2 "$out/playing" | sort -n | sed -n "$(((n + 1) / 2))p")
  p90=$(cut -d' ' -f2 "$out/playing" | sort -n | sed -n "$(((n * 9 + 9) / 10))p")
  awk -v b="$buffer" -v t="$total" -v p="$p90" -v n="$n" 'BEGIN { printf "PulseAudio: stream buffer %.1f ms, buffer and sink %.1f ms (medians of %d readings while playing; 90th percentile %.1f ms)\n", b / 1000, t / 1000, n, p / 1000 }'
fi
"$compare" "$out/game.wav" "$out/capture.raw" 48000 || true
[ -s "$out/game.err" ] && { echo "the game said:"; cat "$out/game.err"; }
exit 0
