#!/bin/sh
# Picks a process item, then opens the index text editor on a text that shows the item's value
# with a placeholder that fits its data type. On OK prints what the editor prints (the text, then
# its parameter names); exits 1 when a dialog is cancelled and 2 on a failure, with krsdlg's
# message on standard error.
#
#   pick-and-edit.sh [ITEM]      ITEM: the item the picker starts on
#
# KRSDLG names the krsdlg to run (default: krsdlg on the PATH).
set -u
krsdlg=${KRSDLG:-krsdlg}

if [ $# -gt 0 ]; then
    item=$("$krsdlg" select-item -- "$1") || exit
else
    item=$("$krsdlg" select-item) || exit
fi
type=$("$krsdlg" item-datatype -- "$item") || exit

# Automation type codes: integers show as a 5-digit number, single and double with two
# fractional digits, strings as text, Booleans as one digit.
case $type in
2 | 3 | 17 | 18 | 19) placeholder='@1d5@' ;;
4 | 5) placeholder='@1r5.2@' ;;
8) placeholder='@1s16@' ;;
11) placeholder='@1d1@' ;;
*) placeholder='@1v5@' ;;
esac

exec "$krsdlg" edit-indextext --params "$item" -- "$item: $placeholder"
