#!/usr/bin/env bash
# The game in its window on a virtual X server: SDL's virtual gamepad is plugged in, steers the
# worm with its d-pad and left stick, is pulled out and plugged in again mid-game; and --watch
# plays a kept result in the window, ESC ends it, no file of the data directory changes.
# Without the X tools the test is skipped (exit 77), except in CI, where that is a failure.
set -uo pipefail
probe="$1"
game="$2"
for t in Xvfb xdotool import; do
  command -v "$t" >/dev/null && continue
  if [ "${CI:-}" = "true" ]; then echo "no $t, and CI needs this test"; exit 1; fi
  echo "no $t: skipped"; exit 77
done
out=$(mktemp -d)
# A server of this test's own: Xvfb picks a free display number and tells it.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$out/xvfb.log")
xvfb=$!
read -r -t 20 number <&3 || { echo "Xvfb did not start: $(cat "$out/xvfb.log")"; exit 1; }
trap 'kill $xvfb 2>/dev/null; if [ "${KEEP_OUT:-}" ]; then echo "kept $out"; else rm -rf "$out"; fi' EXIT
export DISPLAY=":$number" SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/share"
# No window manager gives the window the focus; the pad's events count all the same.
export SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1
status=0
fail() { echo "$*"; status=1; }

mkdir -p "$out/pad"
"$probe" "$out/pad" >"$out/pad.log" 2>&1 || fail "gamepad: $(cat "$out/pad.log")"

# A kept result: two short games on picture 3 against a list of -5 points, played headless.
mkdir -p "$out/watch"
for _ in $(seq 10); do echo "-5 Alt 1 1 1990"; done >"$out/watch/besten.dat"
printf 'idle\nkey j\nidle\nkey n\n' >"$out/two.txt"
"$game" --headless --keep-replays --data "$out/watch" --script "$out/two.txt" --warp 3 --name Anna >/dev/null 2>&1
before=$(cd "$out/watch" && find . -type f -exec sha256sum {} + | sort)
[ -f "$out/watch/replays/index" ] || fail "the headless games kept no recording"
"$game" --watch 1 --data "$out/watch" --scale 1 --mute >"$out/watch.log" 2>&1 &
pid=$!
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --pid "$pid" --name "Nelavi, das Apfelw" 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.1
done
if [ -z "$wid" ]; then
  fail "watching showed no window: $(cat "$out/watch.log")"
else
  sleep 2
  import -window "$wid" "$out/watch.png"
  cyan=$("$probe" --cyan "$out/watch.png")
  [ "${cyan:-0}" -gt 100000 ] || fail "the watched game's field is not on the window ($cyan light cyan pixels)"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --window "$wid" Escape 2>/dev/null
  for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then fail "ESC did not end the watching"; kill $pid; fi
fi
wait $pid
code=$?
[ "$code" -eq 0 ] || fail "watching ended with exit code $code: $(cat "$out/watch.log")"
after=$(cd "$out/watch" && find . -type f -exec sha256sum {} + | sort)
[ "$before" = "$after" ] || fail "watching changed the data directory: $(diff <(echo "$before") <(echo "$after"))"
exit $status
