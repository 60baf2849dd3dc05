#!/usr/bin/env bash
# The Debian package: CPack builds it from this build tree, lintian finds no
# error in it, and the programs unpacked from it run.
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

# Errors and warnings fail; the informational tags are shown.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports an error or a warning"

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/yrtbrowser usr/bin/yrtcat usr/bin/yrtmount \
    usr/share/man/man1/yrtbrowser.1.gz usr/share/man/man1/yrtcat.1.gz \
    usr/share/man/man1/yrtmount.1.gz \
    usr/share/bash-completion/completions/yrtcat usr/share/bash-completion/completions/yrtmount \
    usr/share/applications/yrtbrowser.desktop usr/share/metainfo/yrtbrowser.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/yrtbrowser.svg usr/share/icons/hicolor/32x32/apps/yrtbrowser.png \
    usr/share/doc/yrt-browser/copyright usr/share/doc/yrt-browser/changelog.gz; do
    [ -f "$work/root/$file" ] || fail "the package lacks /$file"
done

yrtcat=$work/root/usr/bin/yrtcat
[ "$("$yrtcat" --version)" = "yrtcat $version" ] || fail "unpacked yrtcat --version: $("$yrtcat" --version)"
"$yrtcat" "$sample" >"$work/listed"
[ "$(wc -l <"$work/listed")" -eq 5 ] || fail "unpacked yrtcat listed: $(cat "$work/listed")"
# The stripped, installed program lists what the build tree's does.
"$built_yrtcat" "$sample" | cmp -s - "$work/listed" || fail "unpacked and built yrtcat list differently"
[ "$("$work/root/usr/bin/yrtmount" --version | head -1)" = "yrtmount $version" ] \
    || fail "unpacked yrtmount --version: $("$work/root/usr/bin/yrtmount" --version)"
