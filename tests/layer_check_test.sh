#!/usr/bin/env bash
# The layer check catches what it is there for: the tree as it is passes, and each include
# planted across the layers (up, sideways out of order, into the platform's own headers, into an
# unknown folder, or without its folder) makes it fail and name the file and line. Usage: layer_check_test.sh SOURCE_ROOT
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fresh() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/tools"
  cp -r "$root/src" "$work/tree/src"
  cp "$root/tools/check-layers.sh" "$work/tree/tools/"
}

fresh
if ! out=$("$work/tree/tools/check-layers.sh" "$work/tree" 2>&1); then
  echo "the unchanged tree fails the check:"; echo "$out"; exit 1
fi

# file to plant into | the line planted | what the check must say
cases=(
  "src/store/best_list.cpp|#include \"screens/screens.h\"|store includes screens/screens.h, which lies above it"
  "src/store/store.h|#include \"menu/menu.h\"|store includes menu/menu.h, which lies above it"
  "src/core/timing.cpp|#include \"program/startup.h\"|core includes program/startup.h, which lies above it"
  "src/platform/clock.cpp|#include \"core/game_state.h\"|platform includes core/game_state.h, which lies above it"
  "src/screens/intro.cpp|#include \"worm/worm.h\"|screens includes worm/worm.h, which lies above it"
  "src/field/apples.cpp|  #  include \"screens/screens.h\"|field includes screens/screens.h, which lies above it"
  "src/worm/game_loop.cpp|#include \"platform/internal/runtime.h\"|platform/internal/runtime.h is the platform's own"
  "src/store/store.h|#include \"platform/fonts/fonts.h\"|platform/fonts/fonts.h is the platform's own"
  "src/platform/speaker.h|#include \"platform/internal/tone.h\"|platform/internal/tone.h is the platform's own"
  "src/store/saved_games.cpp|#include \"platform/graphics.h\"|store includes platform/graphics.h; the files use only"
  "src/menu/main_menu.cpp|#include \"menu.h\"|\"menu.h\" is not a header under src/ named by its folder"
  "src/worm/movement.cpp|#include \"store/no_such_header.h\"|\"store/no_such_header.h\" is not a header under src/"
  "src/extra/added.cpp|#include \"core/game_state.h\"|the folder extra is in no layer"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file planted expected <<<"$c"
  fresh
  mkdir -p "$(dirname "$work/tree/$file")"
  # Planted at the top, so the line number it is reported at is known.
  { echo "$planted"; [ ! -f "$work/tree/$file" ] || cat "$work/tree/$file"; } >"$work/planted"
  mv "$work/planted" "$work/tree/$file"
  out=$("$work/tree/tools/check-layers.sh" "$work/tree" 2>&1)
  rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "FAIL $file <- $planted: exit $rc, not 1"; failed=1
  elif ! grep -qF "$file:1: " <<<"$out" && ! grep -qF "$file: " <<<"$out"; then
    echo "FAIL $file <- $planted: the file is not named:"; echo "$out"; failed=1
  elif ! grep -qF "$expected" <<<"$out"; then
    echo "FAIL $file <- $planted: expected \"$expected\", got:"; echo "$out"; failed=1
  else
    echo "ok   $file <- $planted: $(head -1 <<<"$out")"
  fi
done
exit $failed
