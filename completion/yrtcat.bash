# bash completion for yrtcat                                 -*- shell-script -*-

_yrtcat() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --code-page)
            COMPREPLY=($(compgen -W '874 932 936 949 950 1250 1251 1252 1253 1254 1255 1256 1257 1258 65001' -- "$cur"))
            return
            ;;
        -d | --directory)
            _filedir -d
            return
            ;;
        -f | --file)
            _filedir
            return
            ;;
        --color | --colour)
            COMPREPLY=($(compgen -W 'never always auto' -- "$cur"))
            return
            ;;
        -e | --regexp | -m | --max-count | -A | --after-context | -B | --before-context | -C | --context | -U | --unified)
            return # a pattern or a number: nothing to offer
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-l --long --json --text -H --with-filename -h --no-filename
            -x --extract -d --directory --force --list-only
            --grep -e --regexp -f --file -i --ignore-case -F --fixed-strings -w --word-regexp
            --line-regexp -v --invert-match -o --only-matching -n --line-number
            -m --max-count -A --after-context -B --before-context -C --context
            --files-with-matches -L --files-without-match -c --count -q --quiet --silent
            -s --no-messages --color --colour --textconv --diff --brief -U --unified
            --code-page --help --version --' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    # The operands so far. With --grep the first is the pattern, unless -e,
    # -f or --grep= gave one; then come files. Entries (indexes and the
    # paths -x writes) follow the first file of the listing and of -x.
    local i file= files=0 grep= pattern_given= takes_entries=1 only_operands= pattern_operand=
    for ((i = 1; i < cword; i++)); do
        if [[ ! $only_operands && ${words[i]} == -?* ]]; then
            case ${words[i]} in
                --) only_operands=1 ;;
                --grep=*) grep=1 pattern_given=1 ;;
                --grep) grep=1 ;;
                --textconv | --diff) takes_entries= ;;
                -e | --regexp | -f | --file) pattern_given=1 && ((i++)) ;;
                --regexp=* | --file=* | -e?* | -f?*) pattern_given=1 ;;
                -d | --directory | --code-page | -m | --max-count | -A | --after-context | \
                    -B | --before-context | -C | --context | -U | --unified | --color | --colour)
                    [[ ${words[i]} == --color || ${words[i]} == --colour ]] || ((i++)) ;;
            esac
        elif [[ $grep && ! $pattern_given && ! $pattern_operand ]]; then
            pattern_operand=1
        else
            ((files++ == 0)) && file=${words[i]}
        fi
    done
    [[ $grep ]] && takes_entries=
    if [[ $grep && ! $pattern_given && ! $pattern_operand ]]; then
        return # the pattern: nothing to offer
    fi

    if ((files >= 1)) && [[ $takes_entries && $cur != ./* && $cur != /* && $cur != ~* ]]; then
        # The indexes and the paths of the file named first. The file name
        # is taken as a word, never evaluated; only a leading ~/ is
        # expanded, as the shell would.
        [[ $file == '~/'* ]] && file=$HOME/${file#'~/'}
        [[ -f $file ]] || return
        local entries
        entries="$(yrtcat -- "$file" 2>/dev/null | cut -f1)"
        if [[ $cur == [GF]* ]]; then
            entries="$(yrtcat -x --list-only -- "$file" 2>/dev/null)"
        fi
        COMPREPLY=($(compgen -W "$entries" -- "$cur"))
        return
    fi
    _filedir yrt
} &&
    complete -F _yrtcat yrtcat

# ex: filetype=sh
