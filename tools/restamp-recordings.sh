#!/usr/bin/env bash
# Writes the golden recordings anew from themselves: each is replayed and recorded again, so
# its keys, moments and outcome stay and its screen checksums ("# screen HEX") are those of
# today's drawing. Run it after a deliberate change of what a screen shows, and look at the
# changed pictures first. Usage: tools/restamp-recordings.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
nelavi=${1:-build}/nelavi
[ -x "$nelavi" ] || { echo "restamp-recordings: no $nelavi (build first)" >&2; exit 2; }
for rec in tests/fixtures/recordings/*.rec; do
  scratch=$(mktemp -d)
  # Replayed without its old checksums, which a changed drawing no longer meets.
  grep -v '^# screen ' "$rec" > "$scratch/unstamped.rec"
  if ! (cd "$scratch" && "$OLDPWD/$nelavi" --headless --replay "$scratch/unstamped.rec" --record "$scratch/new.rec" --data "$scratch" --shots "$scratch"); then
    echo "restamp-recordings: $rec no longer replays to its outcome; left as it was" >&2
    rm -rf "$scratch"
    exit 5
  fi
  # The replay notes some moments in other words ("at" for "before"), so the recording keeps
  # its own lines and takes only the new screen lines, one before each of its keys.
  awk 'NR == FNR { if ($0 ~ /^# screen /) screens[++n] = $0; next }
       /^# screen / { next }
       /^key / { if (++k > n) { bad = 1; exit } print screens[k] }
       { print }
       END { if (bad || k != n) exit 1 }' "$scratch/new.rec" "$rec" > "$scratch/stamped.rec" || {
    echo "restamp-recordings: $rec and its replay do not have the same keys; left as it was" >&2
    rm -rf "$scratch"
    exit 5
  }
  mv "$scratch/stamped.rec" "$scratch/new.rec"
  mv "$scratch/new.rec" "$rec"
  rm -rf "$scratch"
  echo "$rec: $(grep -c '^# screen ' "$rec") screens"
done
