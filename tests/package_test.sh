#!/usr/bin/env bash
# The installation and the Debian package as a packager and a player meet them. A fresh build
# tree of the `package` preset (the prefix /usr) builds only the `nelavi` target, as
# tools/play.sh does; installing it into a temporary prefix must still put every file in place.
# The AppStream file must pass appstreamcli --pedantic and the package lintian, both without an
# error or a warning. Then the package is unpacked: its dependencies, its files, the program
# there, the paths the program and its manual page point to, the changelog and the copyright
# file.
#   package_test.sh SOURCE-DIR
set -euo pipefail
src=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in appstreamcli lintian dpkg-deb cpack; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh --test installs it)"
done

# 1. Only the program built, then installed.
build="$out/build"
(cd "$src" && cmake --preset package -B "$build") >"$out/configure.log" 2>&1 || { cat "$out/configure.log"; fail "configuring"; }
cmake --build "$build" --target nelavi -j8 >"$out/build.log" 2>&1 || { tail -30 "$out/build.log"; fail "building nelavi"; }
cmake --install "$build" --prefix "$out/prefix" >"$out/install.log" 2>&1 \
  || { tail -30 "$out/install.log"; fail "cmake --install after building only nelavi"; }
id=game.nelavi.nelavi
expected=(games/nelavi share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/man/man6/nelavi.6.gz share/doc/nelavi/README.md share/doc/nelavi/copyright
          share/doc/nelavi/changelog.gz)
for size in 16 24 32 48 64 128 256 512; do expected+=(share/icons/hicolor/${size}x$size/apps/$id.png); done
for doc in "$src"/docs/*.md "$src"/docs/*.png; do expected+=(share/doc/nelavi/docs/$(basename "$doc")); done
for f in "${expected[@]}"; do
  [ -s "$out/prefix/$f" ] || fail "cmake --install did not install $f"
done
unexpected=$(cd "$out/prefix" && find . -type f | sed 's|^\./||' | grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[ -z "$unexpected" ] || fail "cmake --install installed files this test does not know: $unexpected"
echo "installed after building only nelavi: ${#expected[@]} files"

# 2. AppStream.
appstream=$(appstreamcli validate --pedantic --no-net --no-color "$src"/packaging/*.metainfo.xml 2>&1) \
  || { echo "$appstream"; fail "appstreamcli validate --pedantic"; }
if echo "$appstream" | grep -E '^[EWIP]: '; then fail "appstreamcli has remarks"; fi
echo "appstreamcli: $(echo "$appstream" | tail -1)"

# 3. The package and lintian.
(cd "$build" && cpack -G DEB -B "$out/deb" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/deb/nelavi_*.deb)
lint=$(lintian --fail-on error,warning "$deb" 2>&1 | grep -v '^running with root privileges' || true)
if [ -n "$lint" ]; then echo "$lint"; fail "lintian has errors or warnings"; fi
echo "lintian $(basename "$deb"): no errors, no warnings"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng libcpp-httplib; do
  echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib (depends: $depends)"
done
root="$out/root"
dpkg-deb -x "$deb" "$root"
for f in "${expected[@]}"; do
  [ -s "$root/usr/$f" ] || fail "the package lacks /usr/$f"
done
version=$("$root/usr/games/nelavi" --version)
[ "$version" = "nelavi $(dpkg-deb -f "$deb" Version)" ] || fail "the packaged program says: $version"
changelog=$(zcat "$root/usr/share/doc/nelavi/changelog.gz" | head -1)
[ "$changelog" = "nelavi ($(dpkg-deb -f "$deb" Version)) unstable; urgency=medium" ] || fail "changelog begins: $changelog"

# The desktop entry's program and icon, and the AppStream file's desktop entry, are in the package.
desktop="$root/usr/share/applications/$id.desktop"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/games/$exec_name" ] || fail "the desktop entry starts '$exec_name', which is not in /usr/games"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$id" ] || fail "the desktop entry's icon is '$icon', not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/usr/share/metainfo/$id.metainfo.xml" \
  || fail "the AppStream file does not launch $id.desktop"

# Every installed path the help and the manual page name exists in the package.
pointed=$({ "$root/usr/games/nelavi" --help; zcat "$root/usr/share/man/man6/nelavi.6.gz"; } | tr -d '\\' \
          | grep -o '/usr/[A-Za-z0-9_./-]*' | sed 's|fR$||; s|fI$||; s|/$||' | sort -u)
[ -n "$pointed" ] || fail "neither the help nor the manual page points to an installed file"
for p in $pointed; do
  [ -e "$root$p" ] || fail "the help or the manual page points to $p, which the package lacks"
done
echo "paths the help and the manual page name: $(echo $pointed)"

# The copyright file gives each font table its own licence, as LICENSES.md lists them.
copyright="$root/usr/share/doc/nelavi/copyright"
covered=$(awk '/^Files:/ { files = 1; sub(/^Files:/, ""); print; next } /^[^ ]/ { files = 0 } files { print }' \
          "$copyright" | tr ' ' '\n' | grep -v '^$' | sort -u)
licences=$(cd "$src" && find src -path '*/fonts/LICENSES.md' | head -1)
[ -n "$licences" ] || fail "there is no fonts/LICENSES.md under src/"
fonts_dir=$(dirname "$licences")
tables=$(grep -o '`[a-z0-9_]*\.cpp`' "$src/$fonts_dir/LICENSES.md" | tr -d '`' | sort -u)
[ -n "$tables" ] || fail "$fonts_dir/LICENSES.md names no font table"
for t in $tables; do
  [ -f "$src/$fonts_dir/$t" ] || fail "$fonts_dir/LICENSES.md names $t, which is not there"
  echo "$covered" | grep -qxF "$fonts_dir/$t" || fail "the copyright file gives $fonts_dir/$t no licence of its own"
done
echo "copyright: each of $(echo $tables) has its own licence"
