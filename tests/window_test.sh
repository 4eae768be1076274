#!/usr/bin/env bash
# The window backend for real: a virtual X server, keys typed through it, a capture of the
# window. Exit 77 (skipped) when the X tools are missing.
set -uo pipefail
probe="$1"
for t in Xvfb xdotool import; do command -v "$t" >/dev/null || { echo "no $t: skipped"; exit 77; }; done
out=$(mktemp -d)
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; [ "${KEEP_OUT:-}" ] || rm -rf "$out"' EXIT
export DISPLAY="$display" SDL_AUDIODRIVER=dummy
# Under the sanitizer build, the X, D-Bus and GL libraries leave their own allocations behind.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

"$probe" --scale 2 --expect "$out/expected.png" >"$out/keys.txt" 2>"$out/probe.log" &
probe_pid=$!
wid=$(timeout 10 xdotool search --sync --name "Nelavi, das Apfelw" | head -1)
[ -n "$wid" ] || { echo "no window appeared"; cat "$out/probe.log"; exit 1; }
sleep 1
xdotool windowfocus --sync "$wid" 2>/dev/null || true
import -window "$wid" "$out/capture.png"
xdotool key --delay 80 a shift+b Up F1 Return space adiaeresis F11 F11 Escape
for _ in $(seq 50); do kill -0 $probe_pid 2>/dev/null || break; sleep 0.1; done
wait $probe_pid
code=$?

expected=$'1E61\n3042\n4800\n3B00\n1C0D\n3920\n2884\n011B'
status=0
if [ "$code" -ne 0 ]; then echo "probe exit code $code, expected 0"; status=1; fi
if [ "$(cat "$out/keys.txt")" != "$expected" ]; then
  echo "keys arrived as:"; cat "$out/keys.txt"; echo "expected:"; echo "$expected"; status=1
fi
"$probe" --compare "$out/expected.png" "$out/capture.png" 2 || status=1
[ $status -eq 0 ] && echo "window test passed"
exit $status
