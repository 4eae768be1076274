#!/usr/bin/env bash
# The Debian changelog made from the AppStream releases (packaging/changelog.cmake): one entry
# a release, newest first, each bullet a paragraph or list item with its markup and entities
# undone, lines within 80 columns, and a date line whose weekday is the date's own (a wrong
# one is a lintian warning). The dates cross leap days and the turn of the year.
#   changelog_test.sh SOURCE-DIR
set -euo pipefail
src=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

dates=(2100-03-01 2024-02-29 2023-12-31 2001-01-01 2000-02-29 1999-03-01 1990-01-01)
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<component type="desktop-application"><releases>'
  n=${#dates[@]}
  for d in "${dates[@]}"; do
    echo "  <release version=\"0.$n\" date=\"$d\"><description>"
    echo "    <p>Release 0.$n: apples &amp; walls; <em>more</em> &lt;pictures&gt;, and a sentence long enough to be"
    echo "    wrapped onto a second line of the entry, and then onto a third one as well.</p>"
    echo "    <ul><li>one item</li><li>another item</li></ul>"
    echo "  </description></release>"
    n=$((n - 1))
  done
  echo '</releases></component>'
} >"$out/t.metainfo.xml"
cmake -DMETAINFO="$out/t.metainfo.xml" -DPACKAGE=nelavi "-DMAINTAINER=Nelavi developers <nelavi@nelavi.invalid>" \
      -DOUTPUT="$out/changelog" -P "$src/packaging/changelog.cmake" || fail "changelog.cmake failed"

n=${#dates[@]}
[ "$(grep -c '^nelavi (' "$out/changelog")" -eq "$n" ] || fail "not one entry a release:"$'\n'"$(cat "$out/changelog")"
i=0
for d in "${dates[@]}"; do
  version="0.$((n - i))"
  i=$((i + 1))
  heading=$(grep '^nelavi (' "$out/changelog" | sed -n "${i}p")
  [ "$heading" = "nelavi ($version) unstable; urgency=medium" ] || fail "entry $i begins: $heading"
  want=" -- Nelavi developers <nelavi@nelavi.invalid>  $(LC_ALL=C date -u -R -d "$d")"
  got=$(grep '^ -- ' "$out/changelog" | sed -n "${i}p")
  [ "$got" = "$want" ] || fail "release $version of $d: '$got', wanted '$want'"
done
grep -qxF '  * Release 0.1: apples & walls; more <pictures>, and a sentence long' "$out/changelog" \
  || fail "the paragraph is not one bullet with its markup undone:"$'\n'"$(cat "$out/changelog")"
[ "$(grep -c '^  \* one item$' "$out/changelog")" -eq "$n" ] || fail "the list items are not bullets of their own"
long=$(awk 'length > 80' "$out/changelog")
[ -z "$long" ] || fail "lines longer than 80 columns: $long"
if command -v dpkg-parsechangelog >/dev/null; then
  [ "$(dpkg-parsechangelog -l "$out/changelog" -S Version)" = "0.$n" ] || fail "dpkg-parsechangelog reads another version"
fi

# No release, or one without a date, is said and fails.
echo '<component><releases></releases></component>' >"$out/none.xml"
if cmake -DMETAINFO="$out/none.xml" -DPACKAGE=nelavi -DMAINTAINER=x -DOUTPUT="$out/c2" -P "$src/packaging/changelog.cmake" \
     2>"$out/err"; then fail "a file without releases made a changelog"; fi
grep -q "lists no release" "$out/err" || fail "without releases it said: $(cat "$out/err")"
echo '<component><releases><release version="1"><description><p>x</p></description></release></releases></component>' \
  >"$out/nodate.xml"
if cmake -DMETAINFO="$out/nodate.xml" -DPACKAGE=nelavi -DMAINTAINER=x -DOUTPUT="$out/c3" -P "$src/packaging/changelog.cmake" \
     2>"$out/err"; then fail "a release without a date made a changelog"; fi
grep -q "has no date" "$out/err" || fail "without a date it said: $(cat "$out/err")"
echo "changelog: $n releases, their weekdays and bullets right"
