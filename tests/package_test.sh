#!/usr/bin/env bash
# The Debian package: made with CPack from this build, unpacked into a temporary root, and the
# program there started. Its dependencies are the runtime libraries of Debian's archive.
set -euo pipefail
build="$1"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/nelavi_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "package $(basename "$deb"), depends: $depends"
for lib in libsdl2 libpng; do
  echo "$depends" | grep -q "$lib" || { echo "the package does not depend on $lib"; exit 1; }
done
dpkg-deb -x "$deb" "$out/root"
for f in usr/bin/nelavi usr/share/applications/nelavi.desktop usr/share/man/man6/nelavi.6 \
         usr/share/icons/hicolor/256x256/apps/nelavi.png usr/share/metainfo/nelavi.metainfo.xml; do
  [ -s "$out/root/$f" ] || { echo "the package lacks $f"; exit 1; }
done
version=$("$out/root/usr/bin/nelavi" --version)
[ "$version" = "nelavi $(dpkg-deb -f "$deb" Version)" ] || { echo "installed program says: $version"; exit 1; }
echo "installed program: $version"
