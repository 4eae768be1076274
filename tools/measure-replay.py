#!/usr/bin/env python3
"""Times a headless replay as a whole process, from outside, each run in a fresh data directory.

    tools/measure-replay.py [--runs N] [--without-screen-checks] [GAME] [RECORDING]

GAME defaults to build/nelavi, RECORDING to the full game of the test fixtures. Prints the
minimum and the median wall time over the runs and the game time over the minimum (times real
time). --without-screen-checks replays the same keys without the recording's '# screen' lines,
which shows what the checks of the shown screens cost apart from the game itself.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser()
parser.add_argument("--runs", type=int, default=20)
parser.add_argument("--without-screen-checks", action="store_true")
parser.add_argument("game", nargs="?", default=os.path.join(root, "build", "nelavi"))
parser.add_argument("recording", nargs="?", default=os.path.join(root, "tests", "fixtures", "recordings", "full-game.rec"))
args = parser.parse_args()

text = open(args.recording, encoding="utf-8").read()
moments = [int(m) for m in re.findall(r"^at (\d+)$", text, re.M)]
if not moments:
    sys.exit("the recording has no 'at' lines to tell its game time")
game_seconds = max(moments) / 1e6
scratch = tempfile.mkdtemp()
recording = args.recording
if args.without_screen_checks:
    recording = os.path.join(scratch, "keys-only.rec")
    with open(recording, "w", encoding="utf-8") as f:
        f.write("".join(line for line in text.splitlines(True) if not line.startswith("# screen")))
times = []
try:
    for _ in range(args.runs):
        data = tempfile.mkdtemp(dir=scratch)
        start = time.perf_counter()
        run = subprocess.run([args.game, "--headless", "--data", data, "--shots", data, "--replay", recording])
        elapsed = time.perf_counter() - start
        shutil.rmtree(data)
        if run.returncode != 0:
            sys.exit(f"the replay ended with exit code {run.returncode}")
        times.append(elapsed)
finally:
    shutil.rmtree(scratch)
print(f"{os.path.basename(args.recording)}{' without screen checks' if args.without_screen_checks else ''}: "
      f"min {min(times) * 1000:.1f} ms, median {statistics.median(times) * 1000:.1f} ms over {args.runs} runs; "
      f"{game_seconds:.0f} s of game time, {game_seconds / min(times):,.0f}x real time at the minimum")
