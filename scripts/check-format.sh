#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says;
# changes nothing. Run `clang-format -i FILE` on each file it names.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find app base bench cli fuzz mount project tests textview view -name '*.cpp' -o -name '*.h')
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found" >&2; exit 1; }
clang-format --dry-run --Werror "${files[@]}"
