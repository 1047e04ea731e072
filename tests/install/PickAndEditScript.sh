#!/usr/bin/env bash
# examples/scripts/pick-and-edit.sh against a stand-in krsdlg that answers each dialog as a table
# row says and logs how it was called: the picked item reaches the editor as its parameter with
# a placeholder for its data type, a Cancel or failure on the way stops the chain with krsdlg's
# exit code. Then once against the real krsdlg on Qt's offscreen platform, which refuses to open
# a dialog nobody could answer: the script passes that on as exit code 2 and one message line.
# Usage: PickAndEditScript.sh SCRIPT KRSDLG WORK_DIR
set -uo pipefail
script=$1
real_krsdlg=$2
work=$3
rm -rf "$work" && mkdir -p "$work"

stub=$work/krsdlg
cat >"$stub" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$STUB_LOG"
case $1 in
select-item) [ "$PICK_RC" = 0 ] && echo "$PICK"; exit "$PICK_RC" ;;
item-datatype) [ "$TYPE_RC" = 0 ] && echo "$TYPE"; exit "$TYPE_RC" ;;
edit-indextext) echo "edited"; exit 0 ;;
esac
exit 2
STUB
chmod +x "$stub"

failures=0
# picked item | its picker exit code | data type | its exit code | script argument |
# expected exit code | expected editor call (empty: not called)
while IFS='|' read -r pick pick_rc type type_rc argument expect_rc expect_edit; do
    export PICK=$pick PICK_RC=$pick_rc TYPE=$type TYPE_RC=$type_rc STUB_LOG=$work/log
    : >"$STUB_LOG"
    if [ -n "$argument" ]; then
        KRSDLG=$stub "$script" "$argument" >"$work/out"
    else
        KRSDLG=$stub "$script" >"$work/out"
    fi
    rc=$?
    edit=$(grep '^edit-indextext' "$STUB_LOG" || true)
    picked=$(grep '^select-item' "$STUB_LOG")
    if [ "$rc" != "$expect_rc" ] || [ "$edit" != "$expect_edit" ]; then
        echo "pick '$pick' ($pick_rc), type '$type' ($type_rc): exit $rc, expected $expect_rc;" \
            "editor call '$edit', expected '$expect_edit'"
        failures=1
    fi
    if [ -n "$argument" ] && [ "$picked" != "select-item -- $argument" ]; then
        echo "the picker was called as '$picked'"
        failures=1
    fi
    if [ "$rc" = 0 ] && [ "$(cat "$work/out")" != "edited" ]; then
        echo "the editor's output did not reach standard output"
        failures=1
    fi
done <<'TABLE'
Tank1.Level|0|5|0||0|edit-indextext --params Tank1.Level -- Tank1.Level: @1r5.2@
Pump1.Starts|0|3|0|Pump1.Starts|0|edit-indextext --params Pump1.Starts -- Pump1.Starts: @1d5@
-odd|0|11|0|-odd|0|edit-indextext --params -odd -- -odd: @1d1@
Unit.Name|0|8|0||0|edit-indextext --params Unit.Name -- Unit.Name: @1s16@
Gone.Item|0|0|0||0|edit-indextext --params Gone.Item -- Gone.Item: @1v5@
|1||0||1|
Tank1.Level|0||2||2|
TABLE

QT_QPA_PLATFORM=offscreen KRSDLG=$real_krsdlg KORVANA_REGISTRY=$work/registry.reg \
    "$script" >"$work/out" 2>"$work/err"
rc=$?
if [ "$rc" != 2 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" != 1 ]; then
    echo "offscreen: exit $rc, output '$(cat "$work/out")', messages '$(cat "$work/err")'"
    failures=1
fi
exit $failures
