#!/usr/bin/env bash
# The window is painted whenever it needs it, also while the clock stands: after the Pause key,
# fullscreen on and off, a window that covered it and went away, and a resize each leave the
# window showing the framebuffer at the largest whole scale that fits, centred on black. While
# paused the window draws its pause overlay over the middle of the picture (and only there, and
# never into the screenshot F10 saves); the volume keys show theirs near the top for about two
# seconds; F9 pauses as the Pause key does. Under Xvfb with a window manager; skipped (exit 77)
# without the X tools, except in CI.
set -uo pipefail
probe="$1"
for t in Xvfb openbox xdotool import xprop; do
  command -v "$t" >/dev/null && continue
  if [ "${CI:-}" = "true" ]; then echo "no $t, and CI needs this test"; exit 1; fi
  echo "no $t: skipped"; exit 77
done
out=$(mktemp -d)
trap 'kill ${wm:-} ${xvfb:-} 2>/dev/null; if [ "${KEEP_OUT:-}" ]; then echo "kept $out"; else rm -rf "$out"; fi' EXIT
. "$(dirname "$0")/own_xvfb.sh"
own_xvfb 1600x1200x24 "$out/xvfb.log" || exit 1
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/share"
openbox --sm-disable >"$out/wm.log" 2>&1 &
wm=$!
sleep 0.5
status=0
fail() { echo "$*"; status=1; }

find_window() {
  for _ in $(seq 100); do
    w=$(xdotool search --all --pid "$1" --name "Nelavi, das Apfelw" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}
# The picture in the window (or on the whole screen) against the framebuffer; $3 and $4, when
# given, are the framebuffer's rows where the overlay must be seen.
check() {
  local what="$1" capture="$2"
  shift 2
  local overlay=()
  [ $# -eq 2 ] && overlay=(--overlay "$1" "$2")
  "$probe" --compare "$out/expected.png" "$capture" centred "${overlay[@]}" >"$out/compare.txt" 2>&1 ||
    fail "$what: $(cat "$out/compare.txt")"
}
# The pause overlay lies within these rows of the framebuffer, the volume's near the top.
overlay_rows="150 330"
volume_rows="20 64"

"$probe" --scale 2 --expect "$out/expected.png" --busy >"$out/keys.txt" 2>"$out/probe.log" &
pid=$!
wid=$(find_window $pid)
[ -n "$wid" ] || { echo "no window appeared"; cat "$out/probe.log"; exit 1; }
xdotool windowmove --sync "$wid" 0 0 2>/dev/null
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 1
import -window "$wid" "$out/0-running.png"
check "the running window" "$out/0-running.png"

xdotool key --window "$wid" Pause
sleep 0.5
xprop -id "$wid" _NET_WM_NAME | grep -q Pause || fail "the Pause key did not pause: $(xprop -id "$wid" _NET_WM_NAME)"
import -window "$wid" "$out/1-paused.png"
check "paused" "$out/1-paused.png" $overlay_rows

# A screenshot while paused is the game's picture alone, without the overlay.
xdotool key --window "$wid" F10
sleep 0.5
"$probe" --compare "$out/expected.png" "$out/share/nelavi/nelavi-001.png" 1 >"$out/compare.txt" 2>&1 ||
  fail "the screenshot while paused: $(cat "$out/compare.txt")"

# Fullscreen while paused: the whole screen, the picture twice over at (160, 120).
xdotool key --window "$wid" F11
sleep 1
import -window root "$out/2-fullscreen.png"
check "fullscreen while paused" "$out/2-fullscreen.png" $overlay_rows
xdotool key --window "$wid" F11
sleep 1
import -window "$wid" "$out/3-window-again.png"
check "the window again while paused" "$out/3-window-again.png" $overlay_rows

# Another window over it, then gone: what it covered is the game's picture again.
"$probe" --scale 1 >/dev/null 2>&1 &
other_pid=$!
other=$(find_window $other_pid)
if [ -n "$other" ]; then
  xdotool windowmove --sync "$other" 200 150 2>/dev/null
  xdotool windowactivate --sync "$other" 2>/dev/null
  sleep 0.5
  xdotool key --window "$other" Escape
  wait $other_pid
  xdotool windowactivate --sync "$wid" 2>/dev/null
  sleep 0.5
  import -window "$wid" "$out/4-uncovered.png"
  check "uncovered while paused" "$out/4-uncovered.png" $overlay_rows
else
  fail "no second window to cover the first"
fi

# Smaller and larger while paused: the new size painted at once, the picture centred on black.
for size in "1000 700" "1500 1100"; do
  xdotool windowsize --sync "$wid" $size 2>/dev/null
  sleep 0.7
  import -window "$wid" "$out/5-size-${size/ /x}.png"
  check "resized to ${size/ /x} while paused" "$out/5-size-${size/ /x}.png" $overlay_rows
done

# Going on: the overlay is gone with the pause.
xdotool key --window "$wid" Pause
sleep 0.5
import -window "$wid" "$out/6-going-on.png"
check "going on after the pause" "$out/6-going-on.png"

# F9 pauses too (for keyboards without a Pause key), and a second F9 goes on.
xdotool key --window "$wid" F9
sleep 0.5
import -window "$wid" "$out/7-f9.png"
check "paused by F9" "$out/7-f9.png" $overlay_rows
xdotool key --window "$wid" F9
sleep 0.5
import -window "$wid" "$out/8-f9-again.png"
check "going on after a second F9" "$out/8-f9-again.png"

# A volume key: its overlay for about two seconds, then the picture alone.
xdotool key --window "$wid" F7
sleep 0.5
import -window "$wid" "$out/9-volume.png"
check "after F7" "$out/9-volume.png" $volume_rows
sleep 2.5
import -window "$wid" "$out/10-volume-gone.png"
check "3 s after F7" "$out/10-volume-gone.png"

xdotool key --window "$wid" Escape
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid
code=$?
[ "$code" -eq 0 ] || fail "probe exit code $code, expected 0"
# None of the window's keys reached the program: it read ESC alone.
[ "$(cat "$out/keys.txt")" = "011B" ] || fail "the probe read: $(tr '\n' ' ' <"$out/keys.txt")"

[ $status -eq 0 ] && echo "window paint test passed"
exit $status
