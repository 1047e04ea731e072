#!/usr/bin/env bash
# Runs the krsdlg commands that README.md shows, so that none goes stale: every line of a ```sh
# block that runs build/bin/krsdlg, after optional VAR=value assignments. They run in a scratch
# folder whose build/bin is the build's, with docs/english.reg beside them, a registry file of
# their own (KORVANA_REGISTRY) and Qt's offscreen platform.
#
# After a command, "# → TEXT" is its standard output and "# exit N" its exit code (default 0).
# A dialog command that states no exit code runs with --screenshot added, as nobody could answer
# it here: its arguments are accepted and the dialog opens; its output is not compared.
# Each ```cpp block is a whole source file of a host and must compile against the public headers.
#
# Usage: ReadmeCommands.sh README BIN_DIR SOURCE_DIR WORK_DIR CXX INCLUDE_DIR...
set -uo pipefail
readme=$1
bin=$2
source_dir=$3
work=$4
cxx=$5
shift 5
includes=()
for dir in "$@"; do includes+=("-I$dir"); done
rm -rf "$work" && mkdir -p "$work/build" "$work/docs" "$work/home"
ln -s "$bin" "$work/build/bin"
cp "$source_dir/docs/english.reg" "$work/docs/"

export QT_QPA_PLATFORM=offscreen HOME=$work/home KORVANA_REGISTRY=$work/registry.reg
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME KORVANA_COMPONENT_DIR
# The commands that open a window, as krsdlg --help names them.
dialogs=" $("$bin/krsdlg" --help | tr '\n' ' ' |
    sed -n 's/.*The dialog commands (\([^)]*\)).*/\1/p' | tr -d ',') "
if [ "$dialogs" = "  " ]; then
    echo "krsdlg --help names no dialog commands"
    exit 1
fi

commands=$(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$readme" |
    grep -E '^([A-Z_]+=[^ ]+ )*build/bin/krsdlg( |$)')
if [ -z "$commands" ]; then
    echo "no krsdlg command in $readme"
    exit 1
fi

failures=0
while IFS= read -r line; do
    command=$line comment=""
    if [[ "$line" == *" # "* ]]; then
        command=${line%% # *}
        comment=${line#* # }
    fi
    command=${command%"${command##*[! ]}"}
    expect_rc=0 expect_out=""
    case $comment in
    "→ "*) expect_out=${comment#→ } ;;
    "exit "*) expect_rc=${comment#exit } expect_rc=${expect_rc%%[!0-9]*} ;;
    esac
    run=$command
    subcommand=$(sed -E 's/^([A-Z_]+=[^ ]+ )*build\/bin\/krsdlg ([^ ]*).*/\2/' <<<"$command")
    if [[ "$dialogs" == *" $subcommand "* && "$command" != *--screenshot* &&
        "$comment" != "exit "* ]]; then
        run=${command/"krsdlg $subcommand"/"krsdlg $subcommand --screenshot $work/shot.png"}
    fi
    out=$(cd "$work" && bash -c "$run" 2>"$work/err")
    rc=$?
    if [ "$rc" != "$expect_rc" ]; then
        echo "$command: exit $rc, expected $expect_rc: $(cat "$work/err")"
        failures=1
    elif [ -n "$expect_out" ] && [ "$out" != "$expect_out" ]; then
        echo "$command: printed '$out', the README says '$expect_out'"
        failures=1
    fi
done <<<"$commands"

awk -v dir="$work" '/^```cpp$/ { n++; inside = 1; next } /^```/ { inside = 0 }
    inside { print > (dir "/snippet" n ".cpp") }' "$readme"
for snippet in "$work"/snippet*.cpp; do
    [ -e "$snippet" ] || continue
    if ! "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror "${includes[@]}" "$snippet" \
        2>"$work/err"; then
        echo "a cpp block of the README does not compile:"
        cat "$work/err"
        failures=1
    fi
done
exit $failures
