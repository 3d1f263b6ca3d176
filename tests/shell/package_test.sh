#!/usr/bin/env bash
# The installed tree (cmake --install) and the Debian package (CPack): every file in its place,
# the desktop entry and the AppStream file accepted by their validators, *.lumo files given their
# own type by the MIME database, the man pages and the packaged lumo running from an unpacked
# package, all of the project's version.
#   package_test.sh BUILD_DIR VERSION
set -u

build="${1:?usage: package_test.sh BUILD_DIR VERSION}"
release="${2:?the version}"
for tool in cpack desktop-file-validate appstreamcli update-mime-database xdg-mime dpkg-deb python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/test installs it)"; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

id=com.zelkoaudio.KDornLumo
expected="bin/kdorn-lumo
bin/lumo
share/applications/$id.desktop
share/bash-completion/completions/lumo
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/24x24/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/kdorn-lumo.1
share/man/man1/lumo.1
share/metainfo/$id.metainfo.xml
share/mime/packages/$id.xml"

# --- the installed tree
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || fail "cmake --install: $(cat "$scratch/install.log")"
files="$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
[ "$files" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "installed files differ: $(diff <(echo "$files") <(LC_ALL=C sort <<<"$expected"))"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate refused the desktop entry"
grep -qx 'Exec=kdorn-lumo %f' "$prefix/share/applications/$id.desktop" || fail "the desktop entry does not pass a file"
grep -qx 'MimeType=application/x-kdorn-lumo;audio/x-syx;' "$prefix/share/applications/$id.desktop" || fail "the desktop entry names no mapping-file type"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$scratch/as.log" 2>&1 \
    || fail "appstreamcli refused the metadata: $(cat "$scratch/as.log")"
python3 - "$prefix/share/metainfo/$id.metainfo.xml" "$release" <<'EOF' || fail "the AppStream file lacks a description, screenshot or release $release"
import sys, xml.etree.ElementTree as ET
c = ET.parse(sys.argv[1]).getroot()
assert c.find('description/p') is not None
assert c.find('screenshots/screenshot/image') is not None
assert c.find("releases/release[@version='%s']" % sys.argv[2]) is not None
EOF
for page in lumo kdorn-lumo; do
    grep -q "^\.TH .* \"K-Dorn Lumo $release\"" "$prefix/share/man/man1/$page.1" || fail "the man page $page.1 is not of version $release"
    ! grep -q '@[A-Z]*@' "$prefix/share/man/man1/$page.1" || fail "the man page $page.1 has a field left unfilled"
done
for size in 16 24 32 48 64 128 256; do
    python3 - "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" "$size" <<'EOF' || fail "the ${size}px icon is not a ${size}x${size} PNG"
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
assert struct.unpack('>II', data[16:24]) == (int(sys.argv[2]),) * 2
EOF
done

# The MIME database of the tree alone: a .lumo file by its name, a mapping without one by its
# content (the root element for readers that look at it, the magic for the others), and other
# XML not.
mime_dirs="$prefix/share:/usr/share"
XDG_DATA_DIRS="$mime_dirs" update-mime-database "$prefix/share/mime" || fail "update-mime-database failed"
grep -qx ' map application/x-kdorn-lumo' "$prefix/share/mime/XMLnamespaces" || fail "no root-element rule in the MIME database"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<map mode="GTR" name="GTR">\n<controls/>\n</map>\n' >"$scratch/x.lumo"
cp "$scratch/x.lumo" "$scratch/mapping"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<mapping/>\n' >"$scratch/other"
printf '\360\175\003\000\116\116\367' >"$scratch/backup.syx"
for desktop in GNOME generic; do
    for f in x.lumo mapping other backup.syx; do
        type="$(cd "$scratch" && XDG_CURRENT_DESKTOP=$desktop XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS="$mime_dirs" \
                xdg-mime query filetype "$f" 2>&1)"
        want=application/x-kdorn-lumo
        [ "$f" = other ] && want=application/xml
        [ "$f" = backup.syx ] && want=audio/x-syx
        [ "$type" = "$want" ] || fail "xdg-mime ($desktop) calls $f '$type', not $want"
    done
done

# --- the package
(cd "$build" && cpack -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1) || fail "cpack: $(cat "$scratch/cpack.log")"
deb="$(ls "$scratch"/deb/kdorn-lumo_"$release"_*.deb 2>/dev/null)"
[ -f "$deb" ] || fail "no kdorn-lumo_${release}_*.deb: $(ls "$scratch/deb")"
[ "$(dpkg-deb -f "$deb" Version)" = "$release" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
grep -q 'libc6' <<<"$depends" && grep -q 'libcurl' <<<"$depends" || fail "dependencies not computed: '$depends'"

dpkg -x "$deb" "$scratch/unpacked" || fail "dpkg -x failed"
packaged="$(cd "$scratch/unpacked/usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
[ "$packaged" = "$files" ] || fail "the package holds other files than the install: $(diff <(echo "$packaged") <(echo "$files"))"
version="$("$scratch/unpacked/usr/bin/lumo" --version)" || fail "the packaged lumo does not run"
[ "$version" = "lumo $release" ] || fail "the packaged lumo says '$version'"

echo "PASS: $(basename "$deb"), depends: $depends"
