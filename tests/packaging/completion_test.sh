#!/usr/bin/env bash
# The bash completion for yrtcat, run as bash-completion runs it.
# Arguments: the completion file, the folder holding the yrtcat to use and
# a project file with five entries.
set -uo pipefail
completion=$1
yrtcat_dir=$2
sample=$3
command=yrtcat
# shellcheck source=completion_harness.sh
source "$(dirname "$0")/completion_harness.sh"
export PATH="$yrtcat_dir:$PATH"
expect "yrtcat --l" "--line-number$n--line-regexp$n--list-only$n--long"
expect "yrtcat --with" "--with-filename"
expect "yrtcat --d" "--diff$n--directory"
expect "yrtcat --color " "always${n}auto${n}never"
expect "yrtcat --max-count " ""
expect "yrtcat --gr" "--grep"
expect "yrtcat --te" "--text$n--textconv"
expect "yrtcat --co" "--code-page$n--color$n--colour$n--context$n--count"
expect "yrtcat --f" "--file$n--files-with-matches$n--files-without-match$n--fixed-strings$n--force"
expect "yrtcat --i" "--ignore-case$n--invert-match"
expect "yrtcat --code-page 125" "1250${n}1251${n}1252${n}1253${n}1254${n}1255${n}1256${n}1257${n}1258"
expect "yrtcat $work/" "$work/a.yrt$n$work/sub"
expect "yrtcat -d $work/" "$work/sub"
# The indexes are what the listing shows, for the file before the cursor;
# the paths those -x writes; another file where the word says so.
expect "yrtcat $sample " "$("$yrtcat_dir/yrtcat" "$sample" | cut -f1 | sort)"
expect "yrtcat --code-page 1251 --text $sample " "0${n}1${n}2${n}3${n}4"
expect "yrtcat --extract $sample " "0${n}1${n}2${n}3${n}4"
expect "yrtcat $sample F" "$("$yrtcat_dir/yrtcat" -x --list-only "$sample" | grep '^F' | sort)"
expect "yrtcat $sample $work/" "$work/a.yrt$n$work/sub"
# --grep takes a pattern, then files; so do -e and -f; --textconv and
# --diff take files.
expect "yrtcat --grep " ""
expect "yrtcat --grep $work/" ""
expect "yrtcat --grep value $work/" "$work/a.yrt$n$work/sub"
expect "yrtcat --grep=value $work/" "$work/a.yrt$n$work/sub"
expect "yrtcat --grep -e value $work/" "$work/a.yrt$n$work/sub"
expect "yrtcat -i --grep value -c $work/" "$work/a.yrt$n$work/sub"
expect "yrtcat --grep value $sample $work/" "$work/a.yrt$n$work/sub"
expect "yrtcat --textconv $sample $work/" "$work/a.yrt$n$work/sub"
expect "yrtcat --diff $sample $work/" "$work/a.yrt$n$work/sub"
expect "yrtcat $work/missing.yrt " ""

# Every option --help lists is offered.
complete_line "yrtcat -"
# An option line of --help begins with its names, up to two spaces.
options=$("$yrtcat_dir/yrtcat" --help | grep -E '^ {2,}-' | sed -E 's/^ +//; s/  .*//' \
    | grep -oE '(^|[ ,])--?[a-zA-Z][a-z-]*' | sed -E 's/^[ ,]//' | sort -u)
[ "$(wc -l <<<"$options")" -ge 40 ] || fail "read too few options from --help: $options"
for option in $options; do
    grep -qxF -- "$option" <<<"$completed" || fail "the completion does not offer $option"
done
