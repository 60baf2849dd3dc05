#!/usr/bin/env bash
# yrtcat --textconv as git's diff driver, in a real repository: two commits
# of a project that differ in one line of one entry, then a third that no
# longer loads. Argument: the yrtcat to use.
set -euo pipefail
yrtcat=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! command -v git >/dev/null; then
  echo "SKIPPED: git is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing of the user's or the system's git settings, pager or colours.
export HOME="$work/home" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL="$work/home/.gitconfig"
export GIT_PAGER=cat PAGER=cat LC_ALL=C.UTF-8 TZ=UTC
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_EXTERNAL_DIFF GIT_DIFF_OPTS
mkdir -p "$HOME"

repo="$work/repo"
git init -q "$repo"
cd "$repo"
git config user.name "YRT Test"
git config user.email "test@example.org"
git config diff.yrt.textconv "'$yrtcat' --textconv --code-page 65001"
git config diff.yrt.xfuncname '^=== .* ===$'
echo '*.yrt diff=yrt' >.gitattributes

# A project of three entries; the second holds 20 lines with CR LF, its
# twelfth line given as $1.
project() {
  local main="" i
  for i in $(seq 1 20); do
    if [ "$i" -eq 12 ]; then main+="$1"$'\r\n'; else main+="line $i"$'\r\n'; fi
  done
  printf '<project><globals><file><name>readme.txt</name><source>%s</source></file></globals>' \
    "$(printf 'Read me\nsecond line\n' | base64 -w 76)"
  printf '<files><file><name>src\\main.c</name><source>%s</source></file>' \
    "$(printf '%s' "$main" | base64 -w 76)"
  printf '<file><name>notes.txt</name><source>%s</source></file></files></project>\n' \
    "$(printf 'caf\xc3\xa9 notes\n' | base64 -w 76)"
}

project "    return 12;" >project.yrt
git add .gitattributes project.yrt
git commit -q -m "first"
project "    return 13;" >project.yrt
git commit -q -am "second"

# Only the lines that differ, without the file headers.
changes() { grep -E '^[-+]' | grep -vE '^(---|\+\+\+) '; }
expected_changes=$'-    return 12;\n+    return 13;'

diff=$(git diff --no-color HEAD~1 HEAD -- project.yrt)
[ "$(changes <<<"$diff")" = "$expected_changes" ] || fail "git diff showed: $diff"
# The hunk names the entry, by the driver's xfuncname.
grep -qxF '@@ -13,7 +13,7 @@ === Files/src/main.c ===' <<<"$diff" || fail "hunk header of git diff: $diff"
# With the whole text as context: the last header above the change is the
# entry's own, and the other entries are there unchanged.
full=$(git diff --no-color -U1000 HEAD~1 HEAD -- project.yrt)
header=$(awk '/^[-+] /{exit} /^ === .* ===$/{h=$0} END{print h}' <<<"$full")
[ "$header" = " === Files/src/main.c ===" ] || fail "the change is under '$header': $full"
for line in " === Globals/readme.txt ===" " Read me" " === Files/notes.txt ===" " café notes" " line 11"; do
  grep -qxF -- "$line" <<<"$full" || fail "git diff -U1000 lacks '$line': $full"
done

log=$(git log -p --no-color -1 -- project.yrt)
[ "$(changes <<<"$log")" = "$expected_changes" ] || fail "git log -p showed: $log"
grep -qxF '@@ -13,7 +13,7 @@ === Files/src/main.c ===' <<<"$log" || fail "hunk header of git log -p: $log"

# The raw file differs in Base64 only: without the driver no line of the
# text shows.
raw=$(git -c diff.yrt.textconv= diff --no-color --no-ext-diff HEAD~1 HEAD -- project.yrt 2>/dev/null || true)
if grep -qF 'return 1' <<<"$raw"; then fail "the raw diff shows text: $raw"; fi

# A version that no longer loads: git shows yrtcat's reason and fails,
# rather than an empty side.
printf '<project><files>\n' >project.yrt
git commit -q -am "third"
status=0
git diff --no-color HEAD~1 HEAD -- project.yrt >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "git diff of a file that does not load succeeded: $(cat "$work/out")"
grep -qF "Failed to load YRT file" "$work/err" || fail "git did not show why: $(cat "$work/err")"
grep -qE ':2:1: element <(project|files)> opened at 1:[0-9]+ is still open at the end of the file' "$work/err" \
  || fail "git did not show the reason line: $(cat "$work/err")"

echo "yrtcat --textconv with git: all passed"
