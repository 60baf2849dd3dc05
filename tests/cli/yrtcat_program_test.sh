#!/usr/bin/env bash
# yrtcat as a separate process: binary-safe output and exit statuses.
set -euo pipefail
yrtcat=$(realpath "$1") # absolute: some checks run it from another folder
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '<project><files><file><name>bin</name><source>AAH/\r\nAA==</source></file></files></project>' >"$work/p.yrt"
"$yrtcat" "$work/p.yrt" 0 >"$work/out"
[ "$(od -An -tx1 "$work/out" | tr -d ' \n')" = "0001ff00" ] || fail "extracted bytes differ"
[ "$("$yrtcat" "$work/p.yrt")" = "$(printf '0\tFiles\tbin')" ] || fail "listing differs"
status=0; "$yrtcat" "$work" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a folder gave status $status"
# Standard input and streams named as FILE read as the file does.
listing=$("$yrtcat" "$work/p.yrt")
[ "$(cat "$work/p.yrt" | "$yrtcat" -)" = "$listing" ] || fail "a pipe on -"
[ "$("$yrtcat" - <"$work/p.yrt")" = "$listing" ] || fail "a file on -"
[ "$(cat "$work/p.yrt" | "$yrtcat" /dev/stdin)" = "$listing" ] || fail "/dev/stdin"
mkfifo "$work/fifo"
cat "$work/p.yrt" >"$work/fifo" &
[ "$(timeout 10 "$yrtcat" "$work/fifo")" = "$listing" ] || fail "a FIFO"
wait
"$yrtcat" --version | grep -qxF "yrtcat $version" || fail "version"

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
[ "$(cat "$work/err")" = "yrtcat: Failed to load YRT file
yrtcat: $work/mismatch.yrt:1:4: end tag </b> does not match the open element <a>" ] || fail "reason line: $(cat "$work/err")"
# Names from the file reach the terminal escaped: in the listing's caption,
# in --json (JSON's own escapes) and in the messages of -x, no control byte
# (below 0x20 but the line end, DEL, C1 as UTF-8 C2 80..9F or as a lone
# byte). Every output here is ASCII, so any byte from 0x80 up is one too
# many. The entry's content, asked for, comes out as it is.
printf '<project><files><file><name>a\033]0;t\007\033[31mr&#x9B;\\x41\t\177</name><source>G1szMW0=</source></file></files></project>' >"$work/names.yrt"
controls() { tr -d '\n' | od -An -v -tx1 | tr -s ' \n' '\n\n' | grep -E '^([01][0-9a-f]|7f|[89a-f][0-9a-f])$' || true; }
"$yrtcat" "$work/names.yrt" >"$work/list" 2>"$work/err" || fail "listing a name with controls failed"
[ "$(cat "$work/list")" = "$(printf '0\tFiles\ta\\x1B]0;t\\x07\\x1B[31mr\\xC2\\x9B\\\\x41\\x09\\x7F')" ] \
  || fail "listing of a name with controls: $(od -c "$work/list")"
"$yrtcat" --json "$work/names.yrt" >"$work/json" 2>>"$work/err" || fail "--json of a name with controls failed"
grep -qF '"name":"a\u001b]0;t\u0007\u001b[31mr\u009b\\x41\t\u007f"' "$work/json" || fail "--json name: $(cat "$work/json")"
status=0; "$yrtcat" -x --list-only "$work/names.yrt" >"$work/out" 2>>"$work/err" || status=$?
[ "$status" -eq 5 ] || fail "-x of a name with controls gave status $status"
# The entry by its path: the name's backslash a slash, as --grep names it.
grep -qxF 'yrtcat: skipped "Files/a\x1B]0;t\x07\x1B[31mr\xC2\x9B/x41\x09\x7F": holds a control character' "$work/err" \
  || fail "-x message: $(cat "$work/err")"
for output in "$(cut -f3- "$work/list")" "$(cat "$work/json")" "$(cat "$work/out")" "$(cat "$work/err")"; do
  [ -z "$(printf '%s' "$output" | controls)" ] || fail "a control byte reached the terminal: $(printf '%s' "$output" | od -c)"
done
[ "$("$yrtcat" "$work/names.yrt" 0 | hex)" = "1b5b33316d" ] || fail "the content of a name with controls"

# A failed write is no failed load: its own status, 4, and the reason.
# Closing stdout (>&-) makes every write fail with EBADF.
printf '<project><files><file><name>t</name><source>aGVsbG8NCg==</source></file></files></project>' >"$work/t.yrt"
declare -A reason=([full]="No space left on device" [closed]="Bad file descriptor")
for target in full closed; do
  for args in "$work/t.yrt" "--json $work/t.yrt" "$work/t.yrt 0" "--text $work/t.yrt 0" --help --version \
      "-x --list-only $work/t.yrt" "--grep hello $work/t.yrt" "--grep hello -c $work/t.yrt" \
      "--textconv $work/t.yrt"; do
    status=0
    if [ "$target" = full ]; then
      # shellcheck disable=SC2086 # split on purpose
      "$yrtcat" $args >/dev/full 2>"$work/err" || status=$?
    else
      # shellcheck disable=SC2086
      "$yrtcat" $args >&- 2>"$work/err" || status=$?
    fi
    [ "$status" -eq 4 ] || fail "$target stdout, yrtcat $args: status $status"
    [ "$(cat "$work/err")" = "yrtcat: write error: ${reason[$target]}" ] \
      || fail "$target stdout, yrtcat $args: stderr '$(cat "$work/err")'"
  done
done

# A reader that stops early (head) is no error to tell about: SIGPIPE ends
# yrtcat as it ends any filter, or, where SIGPIPE is ignored, status 4
# without a word. The listing is far longer than a pipe holds.
entry='<file><name>a-rather-long-entry-name-to-fill-the-pipe-quickly.txt</name></file>'
entries="$entry$entry$entry$entry$entry$entry$entry$entry"
{ printf '<project><files>'; for _ in $(seq 2000); do printf '%s' "$entries"; done; printf '</files></project>'; } >"$work/many.yrt"
first=$("$yrtcat" "$work/many.yrt" 2>"$work/err" | head -n 1; echo "${PIPESTATUS[0]}")
[ "$first" = "$(printf '0\tFiles\ta-rather-long-entry-name-to-fill-the-pipe-quickly.txt\n141')" ] \
  || fail "listing into head: '$first'"
[ ! -s "$work/err" ] || fail "listing into head said: $(cat "$work/err")"
status=$(trap '' PIPE; "$yrtcat" "$work/many.yrt" 2>"$work/err" | head -n 1 >/dev/null; echo "${PIPESTATUS[0]}")
[ "$status" -eq 4 ] || fail "listing into head with SIGPIPE ignored: status $status"
[ ! -s "$work/err" ] || fail "listing into head with SIGPIPE ignored said: $(cat "$work/err")"

# Memory running out, wherever it happens, ends with status 6 and one line,
# never with an abort. The lowest address-space limit at which yrtcat runs
# at all is found first; below it the loader fails before yrtcat begins.
runs_under() { prlimit --as="$1" -- "$yrtcat" --version >/dev/null 2>&1; }
if ! runs_under $((4 << 30)) 2>/dev/null; then
  echo "skipped the memory checks: yrtcat does not run in 4 GiB of address space (a sanitizer build?)"
else
  low=$((1 << 20)) high=$((4 << 30))
  while [ $((high - low)) -gt 4096 ]; do
    middle=$(((low + high) / 2))
    if runs_under "$middle" 2>/dev/null; then high=$middle; else low=$middle; fi
  done
  # Just above that limit, the first allocations in main fail: so far down
  # that not even an exception can be made.
  out_of_memory=0
  for ((limit = high - (256 << 10); limit <= high + (512 << 10); limit += 8192)); do
    status=0
    prlimit --as="$limit" -- "$yrtcat" "$work/t.yrt" >/dev/null 2>"$work/err" || status=$?
    case $status in
      0) ;;
      6) [ "$(cat "$work/err")" = "yrtcat: Out of memory." ] || fail "limit $limit: status 6 with '$(cat "$work/err")'"
         out_of_memory=$((out_of_memory + 1)) ;;
      127) grep -qv '^yrtcat' "$work/err" || fail "limit $limit: status 127 with '$(cat "$work/err")'" ;; # the loader's
      *) fail "limit $limit: status $status: $(cat "$work/err")" ;;
    esac
  done
  [ "$out_of_memory" -gt 0 ] || fail "no limit near the start ran out of memory"
  # A project that needs more than the limits give, in every mode: loading,
  # indexing, decoding and writing each run out somewhere on the way.
  source=$(printf 'x%.0s' $(seq 600) | base64 -w 0)
  { printf '<project><files>'
    for i in $(seq 2000); do printf '<file><name>file%05d.txt</name><source>%s</source></file>' "$i" "$source"; done
    printf '</files></project>'; } >"$work/big.yrt"
  for args in "$work/big.yrt" "--json $work/big.yrt" "$work/big.yrt 1999" "--text $work/big.yrt 1999"; do
    seen=""
    for step in $(seq 0 15); do
      limit=$((high + step * (512 << 10)))
      status=0
      # shellcheck disable=SC2086
      prlimit --as="$limit" -- "$yrtcat" $args >/dev/null 2>"$work/err" || status=$?
      case $status in
        0) [ ! -s "$work/err" ] || fail "yrtcat $args under $limit: status 0 with '$(cat "$work/err")'" ;;
        6) [ "$(cat "$work/err")" = "yrtcat: Out of memory." ] \
             || fail "yrtcat $args under $limit: '$(cat "$work/err")'" ;;
        *) fail "yrtcat $args under $limit: status $status: $(cat "$work/err")" ;;
      esac
      seen="$seen $status"
    done
    echo "yrtcat $args, from $high bytes of address space up in steps of 512 KiB:$seen"
    case "$seen" in *6*) ;; *) fail "yrtcat $args never ran out of memory:$seen" ;; esac
    case "$seen" in *0*) ;; *) fail "yrtcat $args never had memory enough:$seen" ;; esac
  done
fi

# Extraction into the current folder, the umask deciding what 0644 and 0777
# become: nothing is made executable, and a name that climbs out is refused
# while the rest is written.
printf '<project><globals><file><name>g.txt</name><source>aGVsbG8NCg==</source></file></globals><files><file><name>d\\e.bin</name><source>AAH/\r\nAA==</source></file><file><name>../escape</name><source>QQ==</source></file></files></project>' >"$work/x.yrt"
mkdir "$work/x"
status=0; (cd "$work/x" && umask 027 && "$yrtcat" -x "$work/x.yrt") 2>"$work/err" || status=$?
[ "$status" -eq 5 ] || fail "-x gave status $status"
[ "$(cat "$work/err")" = 'yrtcat: skipped "Files/../escape": holds a ".." component' ] || fail "-x said: $(cat "$work/err")"
[ ! -e "$work/escape" ] || fail "-x wrote outside its folder"
[ "$(cd "$work/x" && find . -mindepth 1 -printf '%y %m %p\n' | LC_ALL=C sort)" = "d 750 ./Files
d 750 ./Files/d
d 750 ./Globals
f 640 ./Files/d/e.bin
f 640 ./Globals/g.txt" ] || fail "-x tree: $(cd "$work/x" && find . -mindepth 1 -printf '%y %m %p\n')"
"$yrtcat" "$work/x.yrt" 1 | cmp -s - "$work/x/Files/d/e.bin" || fail "-x content differs from yrtcat FILE 1"
# A write that fails ends it with status 4, the path and the reason, and
# leaves no half-written file. Files beyond 1 KiB are refused here (EFBIG).
{ printf '<project><files><file><name>big</name><source>'; head -c 2000 /dev/zero | base64; printf '</source></file></files></project>'; } >"$work/big-entry.yrt"
status=0; (trap '' XFSZ; ulimit -f 1; "$yrtcat" -x "$work/big-entry.yrt" -d "$work/efbig") 2>"$work/err" || status=$?
[ "$status" -eq 4 ] || fail "-x over the file size limit gave status $status"
[ "$(cat "$work/err")" = "yrtcat: write error: $work/efbig/Files/big: File too large" ] || fail "-x over the file size limit said: $(cat "$work/err")"
[ ! -e "$work/efbig/Files/big" ] || fail "-x left a half-written file"

# The example project the README starts with.
sample="$(dirname "$0")/../../examples/sample.yrt"
[ "$("$yrtcat" "$sample")" = "$(printf '%s\n' \
  "0	Globals	readme.txt" \
  "1	Globals	license.txt" \
  "2	Files	menu.txt" \
  "3	Files	greeting-utf8.txt" \
  "4	Files	broken.txt")" ] || fail "sample listing: $("$yrtcat" "$sample")"
text() { "$yrtcat" --code-page "$1" --text "$sample" "$2" | tr -d '\r'; }
text 1252 0 | head -n 1 | grep -qx 'Welcome to YRT Browser.' || fail "sample readme.txt: $(text 1252 0)"
[ "$(text 1252 1)" = "Sample data: copy, change and share it freely." ] || fail "sample license.txt"
[ "$(text 1252 2)" = "$(printf 'Café crème: 2,50 €\nCrêpe brûlée: 4,00 €')" ] || fail "sample menu.txt: $(text 1252 2)"
[ "$("$yrtcat" "$sample" 2 | od -An -tx1 | tr -d ' \n' | cut -c 1-8)" = "436166e9" ] \
  || fail "sample menu.txt is not in Windows-1252 bytes"
[ "$(text 65001 3)" = "Grüße aus Köln — naïve café" ] || fail "sample greeting-utf8.txt: $(text 65001 3)"
# shellcheck disable=SC1111 # the quote is one of the misread characters
[ "$(text 1252 3)" = "GrÃ¼ÃŸe aus KÃ¶ln â€” naÃ¯ve cafÃ©" ] || fail "sample greeting-utf8.txt in 1252: $(text 1252 3)"
status=0; "$yrtcat" --text "$sample" 4 >"$work/out" 2>/dev/null || status=$?
[ "$status" -eq 3 ] || fail "sample broken.txt gave status $status"
[ ! -s "$work/out" ] || fail "sample broken.txt wrote $(cat "$work/out")"
# Searching and --textconv read every entry: broken.txt is told and skipped.
grep_sample() { "$yrtcat" --code-page 1252 "$@" "$sample"; }
[ "$(grep_sample --grep 'br[uû]l' 2>"$work/err")" = "Files/menu.txt:2:Crêpe brûlée: 4,00 €" ] \
  || fail "--grep over the sample: $(grep_sample --grep 'br[uû]l' 2>&1)"
[ "$(cat "$work/err")" = 'yrtcat: skipped "Files/broken.txt": no valid Base64' ] || fail "--grep said: $(cat "$work/err")"
status=0; grep_sample --grep 'no such text' >"$work/out" 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--grep with nothing found beside a skipped entry gave status $status"
[ "$(grep_sample -l -i --grep 'CAF' 2>/dev/null)" = "$(printf 'Files/menu.txt\nFiles/greeting-utf8.txt')" ] \
  || fail "--grep -l -i over the sample: $(grep_sample -l -i --grep 'CAF' 2>&1)"
"$yrtcat" --code-page 1252 --textconv "$sample" >"$work/out" 2>"$work/err" || fail "--textconv of the sample failed"
[ "$(grep -c '^=== ' "$work/out")" -eq 5 ] || fail "--textconv headers: $(grep '^=== ' "$work/out")"
grep -qxF '=== Files/broken.txt ===' "$work/out" || fail "--textconv lost broken.txt's header"
grep -qxF 'Crêpe brûlée: 4,00 €' "$work/out" || fail "--textconv of menu.txt: $(cat "$work/out")"
if grep -q $'\r' "$work/out"; then fail "--textconv left a CR"; fi

# Extraction writes on several threads, as many as the descriptors the
# process may open leave room for: under a low limit it writes the same tree
# as without one, with nothing said, however many folders the entries make.
{ printf '<project><files>'
  for i in $(seq 600); do
    printf '<file><name>f%d\\s%d\\t%d\\x%d.txt</name><source>%s</source></file>' \
      $((i % 50)) $((i % 7)) $((i % 3)) "$i" "$(printf 'entry %d' "$i" | base64 -w 0)"
  done
  printf '</files></project>'; } >"$work/folders.yrt"
"$yrtcat" -x "$work/folders.yrt" -d "$work/unlimited" 2>"$work/err" || fail "-x of many folders: $(cat "$work/err")"
for descriptors in 24 64; do
  status=0
  (ulimit -n "$descriptors"; exec "$yrtcat" -x "$work/folders.yrt" -d "$work/limited$descriptors") 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/err" ] || fail "-x under ulimit -n $descriptors: status $status, $(cat "$work/err")"
  diff -r "$work/unlimited" "$work/limited$descriptors" >/dev/null || fail "-x under ulimit -n $descriptors wrote another tree"
done

echo "yrtcat program: all passed"
