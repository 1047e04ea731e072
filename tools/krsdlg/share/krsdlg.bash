# bash completion for krsdlg
_krsdlg() {
    local cur prev word
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    # The dialog commands and their options come from src/dialogs/Dialogs.cmake.
    local commands="@KRS_DIALOG_COMMAND_NAMES@
        preview format-datetime format-preview string typelib register unregister check"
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
    --lcid)
        # German, English, and the East Asian locales that open the Unicode editor.
        COMPREPLY=($(compgen -W "1031 1033 1028 1041 1042 1054 2052 2066 3076 4100" -- "$cur"))
        return ;;
    --lang)
        COMPREPLY=($(compgen -W "de en" -- "$cur"))
        return ;;
    --attach)
        # The X11 windows on the display, by id.
        if command -v xwininfo >/dev/null 2>&1; then
            COMPREPLY=($(compgen -W "$(xwininfo -root -children 2>/dev/null |
                sed -n 's/^ *\(0x[0-9a-f]*\) ".*/\1/p')" -- "$cur"))
        fi
        return ;;
    --params | --items | --font | --now | --at | --title)
        return ;;
    esac
    local dialog="--json --screenshot --lang --title --attach -0 --null"
    local text="--lang -0 --null"
    local options=""
    case "${COMP_WORDS[1]}" in
@KRS_DIALOG_COMPLETION_OPTIONS@
    preview | format-preview) options="--now $text" ;;
    format-datetime) options="--at $text" ;;
    string) options="$text" ;;
    check) options="--params --project --no-project --null -0 --json --lang" ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help --" -- "$cur"))
    elif [ "${COMP_WORDS[1]}" = check ]; then
        # The files of index texts to check.
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _krsdlg krsdlg
