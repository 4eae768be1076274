# Sourced by the window tests: starts a virtual X server of this run's own. Xvfb chooses a free
# display itself and writes its number to a pipe once it accepts clients (-displayfd), so two
# runs at once can never share one server or kill the other's.
#   own_xvfb SIZE LOGFILE    sets DISPLAY and xvfb (the server's pid); fails with one line
own_xvfb() {
  local size="$1" log="$2" fifo number
  fifo=$(mktemp -u)
  mkfifo "$fifo" || { echo "cannot make a pipe for Xvfb" >&2; return 1; }
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$fifo" >"$log" 2>&1 &
  xvfb=$!
  # The read ends when Xvfb writes the number, or with nothing when it dies first.
  read -r -t 20 number <"$fifo"
  rm -f "$fifo"
  if [ -z "$number" ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "Xvfb did not start: $(tail -3 "$log" 2>/dev/null | tr '\n' ' ')" >&2
    return 1
  fi
  export DISPLAY=":$number"
}
