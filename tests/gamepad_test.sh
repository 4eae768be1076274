#!/usr/bin/env bash
# The game in its window on a virtual X server: a whole game ends with its result in besten.dat,
# its recording in replays/ and the index, --verify proves it and catches a one-point edit of the
# list and a one-key edit of the recording; SDL's virtual gamepad is plugged in, steers the worm
# with its d-pad and left stick, is pulled out and plugged in again mid-game; and --watch plays
# the kept result in the window, ESC ends it, no file of the data directory changes.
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
# No window manager gives the window the focus; the pad's events count all the same, and the
# game's clock goes on without the focus.
export SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1
mkdir -p "$out/config/nelavi" && echo "pause-unfocused 0" >"$out/config/nelavi/settings"
status=0
fail() { echo "$*"; status=1; }

# A whole game in the window, left by ESC and J after five seconds; against a list of -5 points
# its 0 points enter. It takes some 40 s (the exit screen): it runs while the gamepad plays.
mkdir -p "$out/watch"
for _ in $(seq 10); do echo "-5 Alt 1 1 1990"; done >"$out/watch/besten.dat"
printf 'wait 5000\nkey Esc\nidle\nkey j\n' >"$out/leave.txt"
"$game" --data "$out/watch" --script "$out/leave.txt" --name Win --scale 1 --mute >"$out/game.log" 2>&1 &
game_pid=$!

mkdir -p "$out/pad"
"$probe" "$out/pad" >"$out/pad.log" 2>&1 || fail "gamepad: $(cat "$out/pad.log")"

wait $game_pid || fail "the window game ended with exit code $?: $(cat "$out/game.log")"
# In the window the date is today's.
read -r points name day month year <"$out/watch/besten.dat"
[ "$points $name" = "0 Win" ] && [ "$day.$month.$year" = "$(date +%-d.%-m.%Y)" ] ||
  fail "the window game's result is not first in the best list: $(head -1 "$out/watch/besten.dat")"
file=$(printf '0-Win-%04d-%02d-%02d.rec' "$year" "$month" "$day")
kept="$out/watch/replays/$file"
grep -q "^0 Win $day $month $year $file [0-9a-f]\\{16\\}$" "$out/watch/replays/index" ||
  fail "no index line for the window game's result: $(cat "$out/watch/replays/index" 2>&1)"
verified=$("$game" --verify --data "$out/watch")
code=$?
# The places the list was seeded with have no recording: the list is not proved whole (6).
[ $code -eq 6 ] && grep -q "^1\\. 0 Win $day\\.$month\\.$year: proved by $kept$" <<<"$verified" ||
  fail "--verify did not prove the window game (exit code $code): $verified"
# One point more in besten.dat, and one key of the recording changed: each is caught and named.
cp -r "$out/watch" "$out/point" && sed -i '1s/^0 /1 /' "$out/point/besten.dat"
cp -r "$out/watch" "$out/key" && sed -i 's/^key j$/key n/' "$out/key/replays/$file"
for edit in point key; do
  verified=$("$game" --verify --data "$out/$edit")
  code=$?
  line=$(grep "^1\\. " <<<"$verified")
  [ $code -eq 5 ] || fail "--verify after the $edit edit: exit code $code, not 5"
  case $edit in
    point) grep -q "differs: the list says 1 Win $day.$month.$year, the replay of .* gives 0 Win $day.$month.$year" <<<"$line" ;;
    key) grep -q "differs: .*the recording was changed after it was kept" <<<"$line" ;;
  esac || fail "--verify after the $edit edit does not name it: $line"
done
before=$(cd "$out/watch" && find . -type f -exec sha256sum {} + | sort)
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
  [ "${cyan:-0}" -gt 100000 ] || fail "the watched game's field is not on the window (${cyan:-no} light cyan pixels)"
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
