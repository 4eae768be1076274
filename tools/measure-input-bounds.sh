#!/usr/bin/env bash
# Peak memory and time of the program on endless or overlong scripts and recordings: endless
# input ends with one line and exit code 2, a long good file is read as the run goes.
#   tools/measure-input-bounds.sh
set -uo pipefail
cd "$(dirname "$0")/.."
game=build/nelavi
[ -x "$game" ] || { echo "build first: cmake --build --preset release"; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (package time)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
measure() {  # NAME, then the command
  local name="$1"
  shift
  /usr/bin/time -o time.txt -f "%M %e %x" "$@" >/dev/null 2>err.txt
  read -r kib seconds code < <(tail -1 time.txt)
  printf '%-36s %6d KiB peak  %5.2f s  exit %s  %s\n' "$name" "$kib" "$seconds" "$code" "$(head -c 70 err.txt)"
}
measure "--script /dev/zero" "$OLDPWD/$game" --headless --script /dev/zero
measure "--replay /dev/zero" "$OLDPWD/$game" --headless --replay /dev/zero
yes 'wait 1' | head -n 20000000 >long.txt
measure "--script FILE (140 MB of good lines)" "$OLDPWD/$game" --headless --script long.txt --max-seconds 1
rm -f long.txt
mkfifo pipe
(yes 'wait 1' >pipe 2>/dev/null &)
measure "--script PIPE (endless good lines)" "$OLDPWD/$game" --headless --script pipe
