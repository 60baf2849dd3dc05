#!/usr/bin/env bash
# The bash completion for yrtmount, run as bash-completion runs it.
# Argument: the completion file.
set -uo pipefail
completion=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || fail "bash-completion is missing"
# shellcheck disable=SC1090
source "$completion"
# Outside a real completion bash refuses compopt; what it sets is not compared here.
compopt() { :; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sub"
: >"$work/a.yrt"
: >"$work/b.txt"
cd "$work" || fail "no work folder"

complete_line() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _yrtmount yrtmount "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    completed=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
}

expect() {
    complete_line "$1"
    [ "$completed" = "$2" ] || fail "'$1' completed to [$completed], expected [$2]"
}

n=$'\n'
expect "yrtmount --h" "--help"
expect "yrtmount -o ca" "cache="
expect "yrtmount -o allow_o" "allow_other"
# The project file first: project files and folders, then only folders.
expect "yrtmount " "a.yrt${n}sub"
expect "yrtmount -f -o cache=1M " "a.yrt${n}sub"
expect "yrtmount a.yrt " "sub"
expect "yrtmount -o cache=0 a.yrt " "sub"
expect "yrtmount a.yrt sub " ""
echo "ok"
