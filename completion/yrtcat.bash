# bash completion for yrtcat                                 -*- shell-script -*-

_yrtcat() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --code-page)
            COMPREPLY=($(compgen -W '874 932 936 949 950 1250 1251 1252 1253 1254 1255 1256 1257 1258 65001' -- "$cur"))
            return
            ;;
        -d | --directory)
            _filedir -d
            return
            ;;
        --grep)
            return # a pattern: nothing to offer
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--json --text -x --extract -d --directory --force --list-only --grep -i --ignore-case -F --fixed-strings -l --files-with-matches -c --count --textconv --code-page --help --version --' -- "$cur"))
        return
    fi

    # The operands so far: the project file, then an entry's index; a mode
    # that takes the file alone (-x, --grep, --textconv) wants no index.
    local i file= operands=0 file_alone= only_operands=
    for ((i = 1; i < cword; i++)); do
        if [[ ! $only_operands && ${words[i]} == -* ]]; then
            case ${words[i]} in
                --) only_operands=1 ;;
                -x | --extract | --textconv) file_alone=1 ;;
                --grep) file_alone=1 && ((i++)) ;;
                -d | --directory | --code-page) ((i++)) ;;
            esac
        else
            ((operands++ == 0)) && file=${words[i]}
        fi
    done

    case $operands in
        0)
            _filedir yrt
            ;;
        1)
            [[ $file_alone ]] && return
            # The indexes are the first column of the listing. The file name
            # is taken as a word, never evaluated; only a leading ~/ is
            # expanded, as the shell would.
            [[ $file == '~/'* ]] && file=$HOME/${file#'~/'}
            [[ -f $file ]] || return
            COMPREPLY=($(compgen -W "$(yrtcat -- "$file" 2>/dev/null | cut -f1)" -- "$cur"))
            ;;
    esac
} &&
    complete -F _yrtcat yrtcat

# ex: filetype=sh
