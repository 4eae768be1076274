#!/usr/bin/env bash
# How well a reader (the text recognition of tesseract, German) reads the game help: opens the
# help window in a headless game, cuts out the window's inside, magnifies it four times without
# smoothing and compares what tesseract reads with the help's own lines (the table in
# src/worm/game_loop.cpp). Prints the character error rate: the edit distance between the two
# texts, blanks collapsed and empty lines dropped, per character of the help's text.
#   tools/measure-ocr.sh [BUILD_DIR]        (default: build; needs tesseract-ocr, tesseract-ocr-deu,
#                                            imagemagick, python3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The help window stays open until a key; the worm has left its first moves behind by 5 s.
printf 'wait 5000\nkey F1\nwait 1000\nshot help.png\n' > "$work/script"
(cd "$work" && "$build/nelavi" --headless --name Leser --script script --shots "$work" --max-seconds 30 \
  --data "$work" >/dev/null) || [ $? -eq 3 ]
convert "$work/help.png" -crop 412x196+104+100 +repage -filter point -resize 400% -colorspace gray \
  -negate "$work/help-4x.png"
tesseract "$work/help-4x.png" "$work/read" -l deu --psm 6 >/dev/null 2>&1
python3 - "$root/src/worm/game_loop.cpp" "$work/read.txt" <<'PY'
import re, sys
src = open(sys.argv[1], encoding="utf-8").read()
table = re.search(r"kGameHelp\[\] = \{(.*?)\n\};", src, re.S).group(1)
ref_lines = [bytes(t, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
             for t in re.findall(r'\{\d+, "((?:[^"\\]|\\.)*)"\}', table)]
def norm(lines):
    return "\n".join(" ".join(l.split()) for l in lines if l.split())
ref = norm(ref_lines)
got = norm(open(sys.argv[2], encoding="utf-8").read().splitlines())
prev = list(range(len(got) + 1))
for i, a in enumerate(ref, 1):
    cur = [i]
    for j, b in enumerate(got, 1):
        cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a != b)))
    prev = cur
print(got)
print("character errors: %d of %d = %.1f %%" % (prev[-1], len(ref), 100.0 * prev[-1] / len(ref)))
PY
