#!/usr/bin/env bash
# The sound as a sound server plays it: the game in a window on a virtual X server, played
# through a PulseAudio server of the test's own whose output is a null sink, its monitor
# captured. (1) The title's tones (and, with the server standing still 3.5 s, those of the
# start of play) are all heard, whole: the capture sounds at least 99 % of what
# the game's own WAV of the same run sounds, in as many stretches of sound (three more or less
# are let pass: a dropout on a loaded machine is not what this looks at), however slowly the
# stream starts. (2) The server is
# killed mid-game: the game says so in one line, plays on, and once a server is there again
# the sound comes back, with one line more. (1a) In play each tone, after any silence, starts in
# its place against the others. (1c) A pause cuts a tone and its end resumes it, together no
# longer than the tone, with no click. (3) A server that stands still from the start
# holds neither the game nor its end, and is heard once it answers. Without PulseAudio or the X tools the test is
# skipped (exit 77), except in CI, where a missing tool is a failure.
set -uo pipefail
compare="$1"
game="$2"
for t in Xvfb pulseaudio parec pactl xdotool; do
  command -v "$t" >/dev/null && continue
  if [ "${CI:-}" = "true" ]; then echo "no $t, and CI needs this test"; exit 1; fi
  echo "no $t (tools/install-deps.sh --test installs it): skipped"; exit 77
done
out=$(mktemp -d)
pulse=""
capture=""
trap 'kill ${capture:-} ${pulse:-} ${xvfb:-} 2>/dev/null; if [ "${KEEP_OUT:-}" ]; then echo "kept $out"; else rm -rf "$out"; fi' EXIT
status=0
fail() { echo "$*"; status=1; }

# A PulseAudio server of this test only: its socket, its runtime directory, a null sink of
# 32-bit float at 48 kHz, no configuration of the machine's.
export PULSE_SERVER="unix:$out/pulse/native"
start_pulse() {
  mkdir -p "$out/pulse"
  HOME="$out/pulse" XDG_RUNTIME_DIR="$out/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=capture rate=48000 format=float32le channels=1" \
    -L "module-native-protocol-unix socket=$out/pulse/native auth-anonymous=1" >>"$out/pulse.log" 2>&1 &
  pulse=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "the test's PulseAudio server did not start:"; tail -5 "$out/pulse.log"; exit 1
}
start_capture() {
  parec -d capture.monitor --format=float32le --rate=48000 --channels=1 --latency-msec=5 >"$1" 2>>"$out/parec.log" &
  capture=$!
  sleep 0.3
}
stop_capture() {
  sleep 0.5
  kill "$capture" 2>/dev/null
  wait "$capture" 2>/dev/null
  capture=""
}

start_pulse
exec 3<>"$out/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
display=""
for _ in $(seq 100); do display=$(head -1 "$out/displayfd" 2>/dev/null); [ -n "$display" ] && break; sleep 0.05; done
[ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display" SDL_AUDIODRIVER=pulseaudio XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/share"
mkdir -p "$out/data"

# (1) The title as a newcomer sees it (no name given), twelve seconds of game time: all its
# tones, then silence when the run ends.
start_capture "$out/title.raw"
"$game" --data "$out/data" --max-seconds 12 --wav "$out/title.wav" 2>"$out/title.err"
stop_capture
"$compare" "$out/title.wav" "$out/title.raw" 48000 0.99 3 || fail "the capture of the title does not hold the WAV's tones whole"
[ -s "$out/title.err" ] && fail "the title run said: $(head -3 "$out/title.err")"

# (1a) Play (a name given), twelve seconds: its tones come after silences long and short, the
# first after seconds of it; each starts where the WAV has it, within 5 ms of the stream's own
# latency (a stream that ran dry in a silence starts the next tone late).
start_capture "$out/play.raw"
"$game" --data "$out/data" --name Tester --max-seconds 12 --wav "$out/play.wav" 2>"$out/play.err"
stop_capture
"$compare" "$out/play.wav" "$out/play.raw" 48000 0.99 0 5 || fail "the capture of play does not hold the WAV's tones whole and in their places"
[ -s "$out/play.err" ] && fail "the play run said: $(head -3 "$out/play.err")"

# (1c) A pause in play and its end (the Pause key, twice, a second apart) while the worm's
# steps sound: the tone it cuts and the one it resumes together as long as the WAV's tone
# (whose clock stood meanwhile), no more than one stretch more (the cut), none louder (a click).
start_capture "$out/pause.raw"
"$game" --data "$out/data" --name Tester --scale 1 --max-seconds 10 --wav "$out/pause.wav" 2>"$out/pause.err" &
run=$!
wid=""
for _ in $(seq 100); do wid=$(xdotool search --pid "$run" --name "Nelavi" 2>/dev/null | head -1); [ -n "$wid" ] && break; sleep 0.05; done
sleep 5
xdotool key --window "$wid" Pause 2>/dev/null
sleep 1
xdotool key --window "$wid" Pause 2>/dev/null
wait "$run"
stop_capture
"$compare" "$out/pause.wav" "$out/pause.raw" 48000 0.99 1 -1 8 || fail "a pause and its end cut and resumed the tones with a click, a gap or a longer tone"
[ -s "$out/pause.err" ] && fail "the pause run said: $(head -3 "$out/pause.err")"

# (1b) The start of play (a name given), with the server standing still for 3.5 s while the
# first tones are due, as a stream that is slow to start does: they must be played late, not
# skipped.
start_capture "$out/start.raw"
"$game" --data "$out/data" --name Tester --max-seconds 12 --wav "$out/start.wav" 2>"$out/start.err" &
run=$!
sleep 1.0
kill -STOP "$pulse"
sleep 3.5
kill -CONT "$pulse"
wait "$run"
stop_capture
"$compare" "$out/start.wav" "$out/start.raw" 48000 0.99 3 || fail "the capture of a stalled start does not hold the WAV's tones whole"
[ -s "$out/start.err" ] && fail "the stalled start said: $(head -3 "$out/start.err")"

# (2) The server killed six seconds in and started again a second and a half later.
"$game" --data "$out/data" --name Tester --max-seconds 22 2>"$out/restart.err" &
run=$!
sleep 6
kill -9 "$pulse"
wait "$pulse" 2>/dev/null
sleep 1.5
start_pulse
start_capture "$out/after.raw"
wait "$run"
stop_capture
grep -q "the sound device went away" "$out/restart.err" || fail "no line said that the sound device went away"
grep -q "the sound is back" "$out/restart.err" || fail "no line said that the sound is back"
lines=$(wc -l <"$out/restart.err")
[ "$lines" -eq 2 ] || fail "the restart run said $lines lines, not two: $(cat "$out/restart.err")"
"$compare" --at-least 1000 "$out/after.raw" 48000 || fail "the sound did not come back after the server's restart"
# (3) A server that stands still from before the start: the device is opened beside the game,
# so the game's own time runs on. A run of two seconds ends (saying in one line that it left
# the device unclosed) while the server still stands, eight seconds; and with a server that
# stands three seconds, the sound comes once it answers, with nothing said.
kill -STOP "$pulse"
"$game" --data "$out/data" --name Tester --max-seconds 2 2>"$out/stalled.err" &
run=$!
for _ in $(seq 80); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$run" 2>/dev/null; then
  fail "the game stood still with the sound server"
  kill "$run"
fi
wait "$run"
kill -CONT "$pulse"
grep -q "the sound server did not answer" "$out/stalled.err" || fail "the stalled run did not say that the server did not answer: $(cat "$out/stalled.err")"
start_capture "$out/late.raw"
kill -STOP "$pulse"
"$game" --data "$out/data" --name Tester --max-seconds 8 2>"$out/late.err" &
run=$!
sleep 3
kill -CONT "$pulse"
wait "$run"
stop_capture
"$compare" --at-least 1000 "$out/late.raw" 48000 || fail "no sound once the standing server answered"
[ -s "$out/late.err" ] && fail "the run with a late server said: $(head -3 "$out/late.err")"
exit $status
