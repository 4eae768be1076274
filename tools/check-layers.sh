#!/usr/bin/env bash
# The layer check: reads every #include "..." line under src/ and fails on one that reaches up
# or sideways across the layers below. Usage: tools/check-layers.sh [SOURCE_ROOT]
#
# The folders of src/, from the top down. A file may include headers of its own folder and of
# any folder further down the list, never one above it. The game's screens and loops (worm to
# field) form one layer whose folders are kept in this strict order too, so they cannot call
# each other in a circle either. Of the platform, the game includes only the headers directly in
# src/platform/; platform/internal/ and platform/fonts/ belong to the platform's own sources.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src="$root/src"
order=(
  server                                    # nelavi-server: the shared best list (runs the game as a child)
  program                                   # the program: main flow, start-up, calibration
  worm menu manual panic screens field      # the game's screens and loops
  store                                     # the file formats
  core                                      # GameState, sound figures, shared delays
  platform                                  # drawing, console, keyboard, speaker, clock, files
)

[ -d "$src" ] || { echo "check-layers: no folder $src" >&2; exit 2; }

declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

faults=0 files=0 includes=0
declare -A edges
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  from=${rel%%/*}
  files=$((files + 1))
  if [ -z "${rank[$from]+x}" ]; then
    echo "src/$rel: the folder $from is in no layer (add it to the list in tools/check-layers.sh)"
    faults=$((faults + 1))
    continue
  fi
  while IFS=: read -r lineno text; do
    target=""
    [[ $text =~ include[[:space:]]*\"([^\"]*)\" ]] && target=${BASH_REMATCH[1]}
    includes=$((includes + 1))
    case $target in
      */*) to=${target%%/*} ;;
      *) to="" ;;
    esac
    if [ -z "$to" ] || [ -z "${rank[$to]+x}" ] || [ ! -f "$src/$target" ]; then
      echo "src/$rel:$lineno: \"$target\" is not a header under src/ named by its folder"
      faults=$((faults + 1))
      continue
    fi
    # The platform's own headers (platform/internal/, platform/fonts/) are for the platform's
    # sources only: neither the game nor a header it may include (platform/*.h) names them.
    if [[ $target =~ ^platform/(internal|fonts)/ ]] && { [ "$from" != platform ] || [[ $rel =~ ^platform/[^/]+\.h$ ]]; }; then
      echo "src/$rel:$lineno: $target is the platform's own; outside the platform's sources use the headers in platform/"
      faults=$((faults + 1))
      continue
    fi
    # The files draw nothing and wait for no key: of the platform, store/ uses files, messages,
    # the kept recordings and the date.
    if [ "$from" = store ] && [ "$to" = platform ] && [[ ! $target =~ ^platform/(drives|messages|replays|timing)\.h$ ]]; then
      echo "src/$rel:$lineno: store includes $target; the files use only platform/drives.h, messages.h, replays.h and timing.h"
      faults=$((faults + 1))
      continue
    fi
    if [ "${rank[$to]}" -lt "${rank[$from]}" ]; then
      echo "src/$rel:$lineno: $from includes $target, which lies above it"
      faults=$((faults + 1))
      continue
    fi
    [ "$to" != "$from" ] && edges[$from]+=" $to"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults include(s) break the layers" >&2
  exit 1
fi
echo "check-layers: $files files, $includes includes, every one to its own folder or one below"
for f in "${order[@]}"; do
  [ -n "${edges[$f]+x}" ] || { echo "  $f -> (nothing of the game)"; continue; }
  echo "  $f -> $(tr ' ' '\n' <<<"${edges[$f]}" | sed '/^$/d' | sort -u | while read -r t; do echo "${rank[$t]} $t"; done | sort -n | cut -d' ' -f2 | tr '\n' ' ')"
done
