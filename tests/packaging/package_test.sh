#!/usr/bin/env bash
# The Debian package: CPack builds it from this build tree, lintian finds no
# error in it, and the programs unpacked from it run. It is a desktop
# program's package, built with Debian's hardening; what it installs is read
# back as the desktop reads it: AppStream's check of the installed tree, the
# icon theme's sizes, and the file type of project files.
# Arguments: the build tree's CPackConfig.cmake, the version, the build
# tree's yrtcat and the example project.
set -euo pipefail
config=$1
version=$2
built_yrtcat=$3
sample=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
# dpkg-shlibdeps filled in the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
# The text engine the viewer lays long lines out with is the Qt it was
# built against.
# yrtmount mounts through fusermount3, of fuse3.
for library in libc6 libqt6widgets6 libicu libpcre2-8 libfuse3 fuse3 "qt6-base-abi (="; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section $(dpkg-deb -f "$deb" Section), not utils"
# Qt's Wayland platform, for a Wayland desktop.
[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-wayland* ]] ||
    fail "Recommends lacks qt6-wayland: $(dpkg-deb -f "$deb" Recommends)"

# Errors and warnings fail; the informational tags are shown, and any of
# them about hardening fails too.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports an error or a warning"
if grep -E '^[EWIX]: [^ ]+: hardening-' "$work/lintian.log"; then
    fail "lintian finds a program built without a hardening flag"
fi

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/yrtbrowser usr/bin/yrtcat usr/bin/yrtmount \
    usr/share/man/man1/yrtbrowser.1.gz usr/share/man/man1/yrtcat.1.gz \
    usr/share/man/man1/yrtmount.1.gz \
    usr/share/bash-completion/completions/yrtcat usr/share/bash-completion/completions/yrtmount \
    usr/share/applications/yrtbrowser.desktop \
    usr/share/metainfo/io.github.yrtbrowser.YRTBrowser.metainfo.xml \
    usr/share/mime/packages/yrt-project.xml \
    usr/share/icons/hicolor/scalable/apps/yrtbrowser.svg \
    usr/share/icons/hicolor/scalable/mimetypes/application-x-yrt-project.svg \
    usr/share/doc/yrt-browser/copyright usr/share/doc/yrt-browser/changelog.gz; do
    [ -f "$work/root/$file" ] || fail "the package lacks /$file"
done

# The programs as the loader sees them: position-independent, their
# relocations read-only and bound at start.
for program in yrtbrowser yrtcat; do
    elf=$work/root/usr/bin/$program
    readelf -h "$elf" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
    readelf -dW "$elf" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "$program is not bound at start"
done

# Every size of the icon theme, for the program and for its document, each
# a PNG of that size (read from its header, not by the toolkit that drew it).
png_size() {
    python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "not a PNG"
print("%dx%d" % struct.unpack(">II", head[16:24]))
PY
}
for size in 16 22 24 32 48 64 128 256 512; do
    for icon in apps/yrtbrowser mimetypes/application-x-yrt-project; do
        file=$work/root/usr/share/icons/hicolor/${size}x$size/$icon.png
        [ -f "$file" ] || fail "the package lacks the ${size}x$size icon $icon"
        [ "$(png_size "$file")" = "${size}x$size" ] || fail "$icon at ${size}x$size is $(png_size "$file")"
    done
done

# AppStream's own check of the installed tree: the metainfo, its name,
# the desktop entry it launches and the icon it finds.
appstreamcli validate-tree --no-net --pedantic "$work/root" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli validate-tree finds a problem"; }
if grep -Eq '^[EWIP]: ' "$work/appstream.log"; then
    cat "$work/appstream.log"
    fail "appstreamcli validate-tree has something to say"
fi

# The file type, installed into a data folder of its own as the package
# installs it: a project file, whatever its content, is a "YRT project file"
# with the program's document icon, as a desktop's file manager asks.
data=$work/data
mkdir -p "$data/mime/packages" "$work/files"
cp "$work/root/usr/share/mime/packages/yrt-project.xml" "$data/mime/packages/"
update-mime-database "$data/mime" >/dev/null
cp "$sample" "$work/files/sample.yrt"
printf 'not XML at all' >"$work/files/plain.yrt"
for file in sample.yrt plain.yrt; do
    type=$(XDG_DATA_HOME=$data XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=GNOME GIO_USE_VFS=local \
        xdg-mime query filetype "$work/files/$file")
    [ "$type" = application/x-yrt-project ] || fail "xdg-mime gives $file the type '$type'"
done
icons=$(XDG_DATA_HOME=$data XDG_DATA_DIRS=/usr/share GIO_USE_VFS=local \
    gio info -a standard::icon "$work/files/sample.yrt")
[[ $icons == *"standard::icon: application-x-yrt-project,"* ]] || fail "icons: $icons"
description=$(XDG_DATA_HOME=$data XDG_DATA_DIRS=/usr/share /usr/bin/python3 -c \
    'from gi.repository import Gio; print(Gio.content_type_get_description("application/x-yrt-project"))')
[ "$description" = "YRT project file" ] || fail "the type is described as '$description'"
# Without the definition the same file is plain XML: the type above is ours.
type=$(XDG_DATA_HOME=$work/none XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=GNOME GIO_USE_VFS=local \
    xdg-mime query filetype "$work/files/sample.yrt")
[ "$type" != application/x-yrt-project ] || fail "the type was there before the definition"
# The viewer takes no file to open: the desktop entry claims no type.
grep -q '^MimeType=' "$work/root/usr/share/applications/yrtbrowser.desktop" &&
    fail "the desktop entry claims a file type that the viewer would not open"
echo "package: section, hardening, icons, AppStream and the file type checked"

yrtcat=$work/root/usr/bin/yrtcat
[ "$("$yrtcat" --version)" = "yrtcat $version" ] || fail "unpacked yrtcat --version: $("$yrtcat" --version)"
"$yrtcat" "$sample" >"$work/listed"
[ "$(wc -l <"$work/listed")" -eq 5 ] || fail "unpacked yrtcat listed: $(cat "$work/listed")"
# The stripped, installed program lists what the build tree's does.
"$built_yrtcat" "$sample" | cmp -s - "$work/listed" || fail "unpacked and built yrtcat list differently"
[ "$("$work/root/usr/bin/yrtmount" --version | head -1)" = "yrtmount $version" ] \
    || fail "unpacked yrtmount --version: $("$work/root/usr/bin/yrtmount" --version)"
