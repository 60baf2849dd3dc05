#!/usr/bin/env bash
# The manual pages render without a groff warning, and yrtcat's page names
# every option that `yrtcat --help` lists.
set -euo pipefail
yrtcat=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }

for page in "$@"; do
    [ -s "$page" ] || fail "$page is missing or empty"
    warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed on $page"
    [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
    # The page's name line, as whatis(1) and apropos(1) read it.
    lexgrog "$page" >/dev/null || fail "$page has no NAME line that man-db reads"
done

yrtcat_page=
for page in "$@"; do
    [ "$(basename "$page")" = yrtcat.1 ] && yrtcat_page=$page
done
[ -n "$yrtcat_page" ] || fail "no yrtcat.1 among $*"

# Plain text, unhyphenated, on lines long enough that no option is broken.
text=$(groff -man -Tascii -rHY=0 -rLL=400n -P-cbou "$yrtcat_page")
options=$("$yrtcat" --help | grep -oE '(^|[][ ,(|])--?[a-z][a-z-]*' | sed -E 's/^[][ ,(|]//' | sort -u)
[ "$(wc -l <<<"$options")" -ge 5 ] || fail "read too few options from --help: $options"
for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" \
        || fail "yrtcat.1 does not mention $option"
done
