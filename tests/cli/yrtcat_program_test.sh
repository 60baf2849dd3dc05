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
echo "yrtcat program: all passed"
