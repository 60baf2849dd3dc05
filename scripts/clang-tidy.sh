#!/usr/bin/env bash
# Runs clang-tidy, as .clang-tidy says, over every C++ source of the product
# folders, with the compile commands of the build folder given. Fails on any
# finding; changes nothing. (run-clang-tidy reads each file as a pattern of
# the compile commands' names: these are plain paths.)
set -euo pipefail
build=$(realpath "$1")
cd "$(dirname "$0")/.."
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json" >&2; exit 1; }
tidy=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
[ -n "$tidy" ] || { echo "SKIPPED: run-clang-tidy is not installed"; exit 77; }
folders=(base project textview view app cli mount)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files "${folders[@]/%//*.cpp}")
else
    mapfile -t files < <(find "${folders[@]}" -name '*.cpp')
fi
# Only the sources this build compiles (the GUI's are not always built).
mapfile -t files < <(for file in "${files[@]}"; do
    grep -qF "\"file\": \"$PWD/$file\"" "$build/compile_commands.json" && echo "$PWD/$file"
done)
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found" >&2; exit 1; }
status=0
output=$("$tidy" -p "$build" -quiet -j "$(nproc)" \
    -header-filter='/(base|project|textview|view|app|cli|mount)/' "${files[@]}" 2>&1) || status=$?
# The findings alone, without the command lines and counts around them; any
# finding fails.
if grep -E 'warning:|error:' -A3 <<<"$output"; then
    exit 1
fi
exit "$status"
