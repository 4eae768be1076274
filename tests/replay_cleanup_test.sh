#!/usr/bin/env bash
# The data directory a replay makes for itself under the temporary directory goes however the
# run ends that the process survives: SIGINT, SIGTERM or SIGHUP while a recording plays in the
# window (the run then ends by that same signal), and the X server dying under it. A run killed
# outright leaves its directory; the next start removes it, and leaves the one of a live run.
# On a virtual X server of its own; skipped (exit 77) without Xvfb, except in CI.
set -uo pipefail
game="$1"
if ! command -v Xvfb >/dev/null; then
  if [ "${CI:-}" = "true" ]; then echo "no Xvfb, and CI needs this test"; exit 1; fi
  echo "no Xvfb: skipped"; exit 77
fi
out=$(mktemp -d)
trap 'kill ${xvfb:-} ${live:-} 2>/dev/null; rm -rf "$out"' EXIT
. "$(dirname "$0")/own_xvfb.sh"
own_xvfb 800x600x24 "$out/xvfb.log" || exit 1
mkdir -p "$out/tmp"
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/share" TMPDIR="$out/tmp" LC_ALL=C.UTF-8
# The recording says that its run found no best list: a replay sets up a directory for that.
recording="$out/game.rec"
{ head -1 "$2"; echo "# data besten.dat missing"; tail -n +2 "$2"; } >"$recording"
status=0
fail() { echo "$*"; status=1; }
left() { find "$out/tmp" -maxdepth 1 -name 'nelavi-*' | wc -l; }
# Waits until the run's directory is there and the run has played a while.
playing() {
  for _ in $(seq 100); do [ "$(left)" -ge "$1" ] && { sleep 0.5; return 0; }; sleep 0.05; done
  return 1
}
ended() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$1" 2>/dev/null; then kill -9 "$1"; wait "$1" 2>/dev/null; code=alive; return; fi
  wait "$1"
  code=$?
}

for signal in INT:2 TERM:15 HUP:1; do
  name=${signal%:*} number=${signal#*:}
  # A job of a script starts with SIGINT ignored, and the game leaves an ignored signal so.
  env --default-signal="$name" "$game" --replay "$recording" --scale 1 >"$out/$name.log" 2>&1 &
  pid=$!
  playing 1 || { fail "SIG$name: the replay made no directory: $(cat "$out/$name.log")"; kill -9 $pid; continue; }
  kill -"$name" $pid
  ended $pid
  [ "$code" = $((128 + number)) ] || fail "SIG$name: the run ended with $code, not by the signal ($((128 + number))): $(cat "$out/$name.log")"
  [ "$(left)" = 0 ] || fail "SIG$name: $(left) replay directories left"
done

# Killed outright: the directory stays until the next start, which leaves a live run's alone.
"$game" --replay "$recording" --scale 1 >"$out/live.log" 2>&1 &
live=$!
playing 1 || fail "the live replay made no directory"
"$game" --replay "$recording" --scale 1 >"$out/kill.log" 2>&1 &
pid=$!
playing 2 || fail "the killed replay made no directory"
kill -KILL $pid
wait $pid 2>/dev/null
[ "$(left)" = 2 ] || fail "after SIGKILL: $(left) directories, not the killed run's and the live one's"
"$game" --headless --replay "$recording" >"$out/next.log" 2>&1
[ "$(left)" = 1 ] || fail "the next start left $(left) directories, not only the live run's"
kill -0 $live 2>/dev/null || fail "the live replay ended: $(cat "$out/live.log")"

# The X server dies under the live replay: it ends as after a close, short of its recorded
# end (5), and its directory is gone.
kill $xvfb
wait $xvfb 2>/dev/null
ended $live
live=
[ "$code" = 5 ] || fail "a lost display ended the replay with $code, not 5: $(cat "$out/live.log")"
grep -q "the display went away" "$out/live.log" || fail "no line for the lost display: $(cat "$out/live.log")"
[ "$(left)" = 0 ] || fail "after the lost display: $(left) directories left"
[ $status = 0 ] && echo "every ending that the process survives removed its directory; a killed run's went at the next start"
exit $status
