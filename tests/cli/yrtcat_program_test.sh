#!/usr/bin/env bash
# yrtcat as a separate process: binary-safe output and exit statuses.
set -euo pipefail
yrtcat=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '<project><files><file><name>bin</name><source>AAH/\r\nAA==</source></file></files></project>' >"$work/p.yrt"
"$yrtcat" "$work/p.yrt" 0 >"$work/out"
[ "$(od -An -tx1 "$work/out" | tr -d ' \n')" = "0001ff00" ] || fail "extracted bytes differ"
[ "$("$yrtcat" "$work/p.yrt")" = "$(printf '0\tFiles\tbin')" ] || fail "listing differs"
status=0; "$yrtcat" "$work" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a folder gave status $status"
mkfifo "$work/fifo"
status=0; timeout 10 "$yrtcat" "$work/fifo" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a FIFO gave status $status"
"$yrtcat" --version | grep -qx 'yrtcat 1.0.0.0' || fail "version"

# The code page: --code-page, else YRT_CODE_PAGE, else the locale (C: 1252).
# The content is C3 A9, then E2 82 cut short before "z".
printf '<project><files><file><name>u</name><source>w6nigno=</source></file></files></project>' >"$work/u.yrt"
hex() { od -An -tx1 | tr -d ' \n'; }
export LC_ALL=C
unset LC_CTYPE LANG YRT_CODE_PAGE
[ "$("$yrtcat" --code-page 65001 --text "$work/u.yrt" 0 | hex)" = "c3a9efbfbd7a" ] || fail "--code-page 65001"
[ "$(YRT_CODE_PAGE=65001 "$yrtcat" --text "$work/u.yrt" 0 | hex)" = "c3a9efbfbd7a" ] || fail "YRT_CODE_PAGE=65001"
[ "$(YRT_CODE_PAGE=65001 "$yrtcat" --code-page 1252 --text "$work/u.yrt" 0 | hex)" = "c383c2a9c3a2e2809a7a" ] \
    || fail "--code-page does not win over YRT_CODE_PAGE"
YRT_CODE_PAGE=xyz "$yrtcat" --text "$work/u.yrt" 0 >"$work/out" 2>"$work/err" || fail "a bad YRT_CODE_PAGE failed the run"
[ "$(hex <"$work/out")" = "c383c2a9c3a2e2809a7a" ] || fail "a bad YRT_CODE_PAGE did not fall back to 1252"
[ "$(cat "$work/err")" = "yrtcat: YRT_CODE_PAGE=xyz is no code page this program reads; using 1252" ] \
    || fail "complaint about YRT_CODE_PAGE: $(cat "$work/err")"

# Why a load failed, on a second line that editors can jump to.
printf '<a></b>' >"$work/mismatch.yrt"
status=0; "$yrtcat" "$work/mismatch.yrt" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a mismatched end tag gave status $status"
[ "$(cat "$work/err")" = "Failed to load YRT file
$work/mismatch.yrt:1:4: end tag </b> does not match the open element <a>" ] || fail "reason line: $(cat "$work/err")"
echo "yrtcat program: all passed"
