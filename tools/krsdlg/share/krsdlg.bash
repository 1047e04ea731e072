# bash completion for krsdlg
_krsdlg() {
    local cur prev word
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    # The dialog commands and their options come from src/dialogs/Dialogs.cmake.
    local commands="@KRS_DIALOG_COMMAND_NAMES@
        preview format-datetime format-preview string typelib register unregister check config"
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    # After "--" every word is an argument, never an option.
    for word in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
        [ "$word" = "--" ] && return
    done
    case "$prev" in
    --screenshot)
        COMPREPLY=($(compgen -f -X '!*.png' -- "$cur") $(compgen -d -- "$cur"))
        return ;;
    --type)
        case "${COMP_WORDS[1]}" in
        select-item) COMPREPLY=($(compgen -W "integer numeric all" -- "$cur")) ;;
        select-indextext) COMPREPLY=($(compgen -W "text group prefix" -- "$cur")) ;;
        esac
        return ;;
    --project)
        COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --unset)
        COMPREPLY=($(compgen -W "lang project" -- "$cur"))
        return ;;
    --params | --items)
        # Item names from the project database, after the last ";" of the list typed so far.
        _krsdlg_names items "$cur"
        return ;;
    --lcid)
        # German, English, and the East Asian locales that open the Unicode editor.
        COMPREPLY=($(compgen -W "1031 1033 1028 1041 1042 1054 2052 2066 3076 4100" -- "$cur"))
        return ;;
    --lang)
        COMPREPLY=($(compgen -W "de en" -- "$cur"))
        return ;;
    --column-unit)
        COMPREPLY=($(compgen -W "display byte char utf16" -- "$cur"))
        return ;;
    --encoding)
        COMPREPLY=($(compgen -W "utf-8 utf-16 windows-1252" -- "$cur"))
        return ;;
    --fail-on)
        COMPREPLY=($(compgen -W "error warning never" -- "$cur"))
        return ;;
    --attach)
        # The X11 windows on the display, by id.
        if command -v xwininfo >/dev/null 2>&1; then
            COMPREPLY=($(compgen -W "$(xwininfo -root -children 2>/dev/null |
                sed -n 's/^ *\(0x[0-9a-f]*\) ".*/\1/p')" -- "$cur"))
        fi
        return ;;
    --font | --now | --at | --title | --timeout | --separator)
        return ;;
    esac
    local dialog="--json --screenshot --lang --title --attach -0 --null --timeout"
    local text="--lang -0 --null"
    local options=""
    case "${COMP_WORDS[1]}" in
@KRS_DIALOG_COMPLETION_OPTIONS@
    preview | format-preview) options="--now $text" ;;
    format-datetime) options="--at $text" ;;
    string) options="$text" ;;
    check) options="--params --project --no-project --null -0 --json --lang --column-unit --encoding
        --fail-on" ;;
    config) options="--unset --json --lang" ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help --verbose --" -- "$cur"))
        return
    fi
    case "${COMP_WORDS[1]}" in
    check)
        # The files of index texts to check.
        COMPREPLY=($(compgen -f -- "$cur")) ;;
    config)
        case "$COMP_CWORD:$prev" in
        2:*) COMPREPLY=($(compgen -W "lang project" -- "$cur")) ;;
        3:lang) COMPREPLY=($(compgen -W "de en" -- "$cur")) ;;
        3:project) COMPREPLY=($(compgen -f -- "$cur")) ;;
        esac ;;
    select-item | item-datatype) _krsdlg_names items "$cur" ;;
    select-indextext)
        local kind=texts
        for word in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
            case "$word" in group | 16) kind=groups ;; prefix | 64) kind=prefixes ;; esac
        done
        _krsdlg_names "$kind" "$cur" ;;
    esac
}

# The names of the project database that start with the text after the last ";" of $2, asked of
# krsdlg itself so that the project configured (or given with --project) is the one read.
_krsdlg_names() {
    local list="" start=$2 project=() i name
    if [[ "$start" == *";"* ]]; then
        list=${start%;*}";"
        start=${start##*;}
    fi
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [ "${COMP_WORDS[i]}" = --project ] && [ $((i + 1)) -lt "$COMP_CWORD" ]; then
            project=(--project "${COMP_WORDS[i + 1]}")
        fi
    done
    COMPREPLY=()
    while IFS= read -r name; do
        COMPREPLY+=("$(printf '%q' "$list$name")")
    done < <("${COMP_WORDS[0]}" complete-names "$1" "${project[@]}" -- "$start" 2>/dev/null)
}
complete -F _krsdlg krsdlg
