#!/usr/bin/env bash
# Fills the cache of the basic font set before the tests that use it start
# together, and checks that the set is what they take it to be: DejaVu and
# Liberation, and nothing from elsewhere.
#
# Usage: FONTCONFIG_FILE=.../basic_fonts.conf basic_fonts_setup.sh
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -r "${FONTCONFIG_FILE:-}" ] || fail "FONTCONFIG_FILE is not a readable file"
fc-cache >/dev/null 2>&1 || fail "fc-cache: $(fc-cache 2>&1)"

files=$(fc-list --format '%{file}\n' | sort -u)
[ -n "$files" ] || fail "no fonts in the basic set"
strays=$(grep -v -e '^/usr/share/fonts/truetype/dejavu/' \
  -e '^/usr/share/fonts/truetype/liberation2/' <<<"$files" || true)
[ -z "$strays" ] || fail "fonts from outside the basic set: $strays"
for family in 'DejaVu Sans' 'DejaVu Sans Mono' 'Liberation Mono' 'Liberation Sans'; do
  fc-list -q "$family" || fail "no $family in the basic set"
done
# Kana, which the basic set lacks: fontconfig answers with no font for them.
[ -z "$(fc-list ':charset=304b')" ] || fail "the basic set covers kana"
echo "basic fonts: $(wc -l <<<"$files") files"
