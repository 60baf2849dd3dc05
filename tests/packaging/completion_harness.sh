# Runs a bash completion as bash-completion runs it, for the completion
# tests in this folder, sourced by them after they set completion (the
# completion file) and command (the command it completes, whose function
# is _COMMAND).

fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || fail "bash-completion is missing"
# shellcheck disable=SC1090
source "$completion"
# A work folder with a project file, another file and a folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sub"
: >"$work/a.yrt"
: >"$work/b.txt"

# Completes the command line $1 (the cursor at its end); the candidates,
# sorted, one a line, are in $completed.
complete_line() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "_$command" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    completed=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
}

expect() {
    complete_line "$1"
    [ "$completed" = "$2" ] || fail "'$1' completed to [$completed], expected [$2]"
}

n=$'\n'
