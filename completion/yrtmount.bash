# bash completion for yrtmount                               -*- shell-script -*-

_yrtmount() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        -o)
            COMPREPLY=($(compgen -W 'cache= allow_other allow_root auto_unmount max_read= max_threads=' -- "$cur"))
            [[ $COMPREPLY == *= ]] && compopt -o nospace
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-f -d -s -o -h --help -V --version' -- "$cur"))
        return
    fi

    # The operands so far: the project file, then the folder.
    local i operands=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -o) ((i++)) ;;
            -*) ;;
            *) ((operands++)) ;;
        esac
    done
    case $operands in
        0) _filedir yrt ;;
        1) _filedir -d ;;
    esac
} &&
    complete -F _yrtmount yrtmount
