#!/usr/bin/env bash
# The bash completion offers every command of `krsdlg --help` and, for each command, every
# option its `krsdlg COMMAND --help` lists, so that it cannot fall behind the parser.
# Usage: CompletionMatchesHelp.sh KRSDLG COMPLETION_FILE
set -euo pipefail
krsdlg=$1
# shellcheck source=/dev/null
source "$2"

complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _krsdlg
    echo " ${COMPREPLY[*]} "
}

failures=0
offered=$(complete_words krsdlg "")
commands=$("$krsdlg" --help | sed -n 's/^  \([a-z][a-z-]*\)\( .*\)\?$/\1/p' | grep -v '^krsdlg$')
[ -n "$commands" ] || { echo "no commands in krsdlg --help"; exit 1; }
for command in $commands; do
    if [[ "$offered" != *" $command "* ]]; then
        echo "the completion does not offer the command $command"
        failures=1
    fi
    options=$(complete_words krsdlg "$command" -)
    # "      --name ..." and "  -0, --name ...": both spellings are offered.
    for option in $("$krsdlg" "$command" --help |
        sed -n 's/^ \+\(-[a-z0-9]\), \(--[a-z][a-z-]*\).*/\1 \2/p; s/^ \+\(--[a-z][a-z-]*\).*/\1/p'); do
        if [[ "$options" != *" $option "* ]]; then
            echo "the completion does not offer $option for $command (it offers:$options)"
            failures=1
        fi
    done
done
# Names come from the project database, here the sample project (no settings file).
KORVANA_REGISTRY=$(mktemp -u) && export KORVANA_REGISTRY
for words in "select-item Tank1.Lev|Tank1.Level" "item-datatype Tank2.Inlet|Tank2.InletValve.Position" \
    "select-indextext --type group Pu|Pumps" "multi-select --items Tank1.Level;Tank2.Lo|Tank1.Level\;Tank2.LowAlarm"; do
    # shellcheck disable=SC2086
    offered=$(complete_words "$krsdlg" ${words%|*})
    if [[ "$offered" != *" ${words#*|} "* ]]; then
        echo "the completion of '${words%|*}' does not offer ${words#*|} (it offers:$offered)"
        failures=1
    fi
done
exit $failures
