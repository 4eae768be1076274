#!/usr/bin/env bash
# The installation and the Debian packages as a packager and a player meet them. A fresh build
# tree of the `package` preset (the prefix /usr) builds only the `nelavi` target, as
# tools/play.sh does; installing it into a temporary prefix must still put every file in place.
# The AppStream file must pass appstreamcli --pedantic and both packages (nelavi and
# nelavi-server) lintian, without an error or a warning. Then the packages are unpacked: their
# dependencies, their files, the programs there, the paths the program and its manual page
# point to, the changelog and the copyright file; the server's systemd unit passes
# systemd-analyze verify, and the server started as the unit starts it (but on a free port)
# ranks a game that the packaged game played, replayed by the packaged game.
#   package_test.sh SOURCE-DIR
set -euo pipefail
src=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in appstreamcli lintian dpkg-deb cpack readelf systemd-analyze; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh --test installs it)"
done

# 1. Only the program built, then installed.
build="$out/build"
(cd "$src" && cmake --preset package -B "$build") >"$out/configure.log" 2>&1 || { cat "$out/configure.log"; fail "configuring"; }
cmake --build "$build" --target nelavi -j8 >"$out/build.log" 2>&1 || { tail -30 "$out/build.log"; fail "building nelavi"; }
cmake --install "$build" --prefix "$out/prefix" >"$out/install.log" 2>&1 \
  || { tail -30 "$out/install.log"; fail "cmake --install after building only nelavi"; }
id=game.nelavi.nelavi
expected=(games/nelavi lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/nelavi/nelavi-http.so share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/man/man6/nelavi.6.gz share/doc/nelavi/copyright share/doc/nelavi/changelog.gz)
for size in 16 24 32 48 64 128 256 512; do expected+=(share/icons/hicolor/${size}x$size/apps/$id.png); done
for doc in "$src"/docs/*.png; do expected+=(share/doc/nelavi/docs/$(basename "$doc")); done
# The documentation larger than 4 KB compressed, as Debian's policy asks, the rest as it is.
for doc in "$src"/README.md "$src"/docs/*.md; do
  name=${doc#"$src"/}
  if [ "$(stat -c %s "$doc")" -gt 4096 ]; then expected+=(share/doc/nelavi/$name.gz); else expected+=(share/doc/nelavi/$name); fi
done
server_files=(bin/nelavi-server lib/systemd/system/nelavi-server.service share/man/man8/nelavi-server.8.gz
              share/doc/nelavi-server/copyright share/doc/nelavi-server/changelog.gz share/doc/nelavi-server/server.md.gz)
game_files=("${expected[@]}")
expected+=("${server_files[@]}")
for f in "${expected[@]}"; do
  [ -s "$out/prefix/$f" ] || fail "cmake --install did not install $f"
done
unexpected=$(cd "$out/prefix" && find . -type f | sed 's|^\./||' | grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[ -z "$unexpected" ] || fail "cmake --install installed files this test does not know: $unexpected"
echo "installed after building only nelavi: ${#expected[@]} files"
for doc in "$src"/README.md "$src"/docs/*.md; do
  name=${doc#"$src"/}
  [ -e "$out/prefix/share/doc/nelavi/$name.gz" ] || continue
  zcat "$out/prefix/share/doc/nelavi/$name.gz" | cmp -s - "$doc" || fail "$name.gz does not hold $name"
done
large=$(cd "$out/prefix/share/doc/nelavi" && find . -type f -size +4k ! -name '*.gz' ! -name '*.png' ! -name copyright)
[ -z "$large" ] || fail "documentation over 4 KB installed uncompressed: $large"

# 2. AppStream.
appstream=$(appstreamcli validate --pedantic --no-net --no-color "$src"/packaging/*.metainfo.xml 2>&1) \
  || { echo "$appstream"; fail "appstreamcli validate --pedantic"; }
if echo "$appstream" | grep -E '^[EWIP]: '; then fail "appstreamcli has remarks"; fi
echo "appstreamcli: $(echo "$appstream" | tail -1)"

# 3. The package and lintian.
(cd "$build" && cpack -G DEB -B "$out/deb" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/deb/nelavi_*.deb)
server_deb=$(ls "$out"/deb/nelavi-server_*.deb)
for d in "$deb" "$server_deb"; do
  lint=$(lintian --fail-on error,warning "$d" 2>&1 | grep -v '^running with root privileges' || true)
  if [ -n "$lint" ]; then echo "$lint"; fail "lintian has errors or warnings on $(basename "$d")"; fi
  echo "lintian $(basename "$d"): no errors, no warnings"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng libcpp-httplib; do
  echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib (depends: $depends)"
done
root="$out/root"
dpkg-deb -x "$deb" "$root"
for f in "${game_files[@]}"; do
  [ -s "$root/usr/$f" ] || fail "the package lacks /usr/$f"
done
# Stripped as Debian strips: no symbols, no .comment section (the compiler's version strings).
sections=$(readelf -SW "$root/usr/games/nelavi")
echo "$sections" | grep -qE ' \.comment( |$)' && fail "the packaged program keeps its .comment section"
echo "$sections" | grep -qE ' \.symtab( |$)' && fail "the packaged program keeps its symbols"
[ ! -e "$root/usr/bin/nelavi-server" ] || fail "the game's package holds the server"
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

# The server's package: its own files only, the game of the same version as a dependency, its
# maintainer scripts, and its systemd unit as the issue asks: a user made by systemd, the state
# in /var/lib/nelavi-server, listening on 127.0.0.1:8090, every program it names in the packages.
sroot="$out/server-root"
dpkg-deb -x "$server_deb" "$sroot"
for f in "${server_files[@]}"; do
  [ -s "$sroot/usr/$f" ] || fail "the server's package lacks /usr/$f"
done
stray=$(cd "$sroot" && find . -type f | sed 's|^\./usr/||' | grep -vxF -f <(printf '%s\n' "${server_files[@]}") || true)
[ -z "$stray" ] || fail "the server's package holds files of another: $stray"
sdepends=$(dpkg-deb -f "$server_deb" Depends)
echo "$sdepends" | grep -qF "nelavi (= $(dpkg-deb -f "$deb" Version))" || fail "the server does not depend on the game of its version: $sdepends"
for lib in libsqlite3 libpqxx libcpp-httplib; do
  echo "$sdepends" | grep -q "$lib" || fail "the server's package does not depend on $lib (depends: $sdepends)"
done
control="$out/server-control"
dpkg-deb -e "$server_deb" "$control"
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "the server's package has no executable $script"
done
grep -q "deb-systemd-helper enable 'nelavi-server.service'" "$control/postinst" || fail "postinst does not enable the service"
unit="$sroot/usr/lib/systemd/system/nelavi-server.service"
for line in DynamicUser=yes StateDirectory=nelavi-server WorkingDirectory=/var/lib/nelavi-server NoNewPrivileges=yes \
            ProtectSystem=strict WantedBy=multi-user.target; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
exec_line=$(sed -n 's/^ExecStart=//p' "$unit")
read -r -a exec_words <<<"$exec_line"
[ -x "$sroot${exec_words[0]}" ] || fail "the unit starts ${exec_words[0]}, which the server's package lacks"
[[ " $exec_line " == *" --listen 127.0.0.1:8090 "* ]] || fail "the unit does not listen on 127.0.0.1:8090: $exec_line"
[[ " $exec_line " == *" --database sqlite:/var/lib/nelavi-server/"* ]] || fail "the unit keeps the list outside its state: $exec_line"
game_path=$(echo "$exec_line" | sed -n 's/.* --game \([^ ]*\).*/\1/p')
[ -x "$root$game_path" ] || fail "the unit replays with $game_path, which the game's package lacks"
# systemd's own check of the unit, in a root of the packages and the host's targets.
mkdir -p "$out/unit-root/usr/lib/systemd/system"
cp -r "$sroot"/usr "$root"/usr "$out/unit-root/"
cp -n /usr/lib/systemd/system/*.target "$out/unit-root/usr/lib/systemd/system/" 2>/dev/null || true
analyzed=$(systemd-analyze verify --man=no --root="$out/unit-root" /usr/lib/systemd/system/nelavi-server.service 2>&1) \
  || { echo "$analyzed"; fail "systemd-analyze verify"; }
[ -z "$analyzed" ] || { echo "$analyzed"; fail "systemd-analyze has remarks on the unit"; }
echo "the unit: $exec_line (systemd-analyze verify: no remarks)"
# The packaged server, started with the unit's own words but a free port and a database of the
# test's, ranks a game the packaged game played; the packaged game replays it.
version=$("$sroot/usr/bin/nelavi-server" --version)
[ "$version" = "nelavi-server $(dpkg-deb -f "$server_deb" Version)" ] || fail "the packaged server says: $version"
play="$out/play"
mkdir -p "$play"
for i in 1 2 3 4 5 6 7 8 9 10; do echo "-5 Alt 1 1 1990"; done >"$play/besten.dat"
printf 'idle\nkey n\n' >"$play/script.txt"
"$root/usr/games/nelavi" --headless --keep-replays --name Paket --script "$play/script.txt" --data "$play" --shots "$play" \
  >/dev/null 2>&1 || true
kept=$(ls "$play"/replays/*-Paket-*.rec 2>/dev/null | head -1)
[ -n "$kept" ] || fail "the packaged game kept no recording of its result"
args=()
for w in "${exec_words[@]:1}"; do
  case "$w" in
    127.0.0.1:8090) w=127.0.0.1:0 ;;
    sqlite:/var/lib/nelavi-server/*) w="sqlite:$out/results.sqlite" ;;
    "$game_path") w="$root$game_path" ;;
  esac
  args+=("$w")
done
"$sroot/usr/bin/nelavi-server" "${args[@]}" --port-file "$out/port" --work-dir "$out" >"$out/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$out"' EXIT
for _ in $(seq 300); do [ -s "$out/port" ] && break; sleep 0.05; done
[ -s "$out/port" ] || { cat "$out/server.log"; fail "the packaged server did not listen"; }
answer=$("$root/usr/games/nelavi" --submit "$kept" --server "http://127.0.0.1:$(cat "$out/port")" 2>&1) \
  || { echo "$answer"; cat "$out/server.log"; fail "the packaged server did not take the packaged game's result"; }
echo "$answer" | grep -q "entered the shared best list: place 1, 0 points by Paket" || fail "the answer: $answer"
kill $server_pid
wait $server_pid 2>/dev/null || true
echo "the packaged server ranked the packaged game's result: ${answer#*: }"
