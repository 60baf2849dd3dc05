#!/usr/bin/env bash
# The newest release named in the AppStream metadata and in the package's
# changelog is the version the programs are built with.
set -euo pipefail
version=$1
metainfo=$2
changelog=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

newest=$(grep -oE '<release [^>]*version="[^"]*"' "$metainfo" | head -1 | sed -E 's/.*version="([^"]*)"/\1/')
[ "$newest" = "$version" ] || fail "$metainfo names release $newest, the build $version"
logged=$(dpkg-parsechangelog -l "$changelog" -S Version)
[ "$logged" = "$version" ] || fail "$changelog names version $logged, the build $version"
