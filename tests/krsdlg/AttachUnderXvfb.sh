#!/usr/bin/env bash
# krsdlg --attach and --title on a private X server, as a script's window manager sees them: the
# dialog is transient for the given window (WM_TRANSIENT_FOR), opens centred over it and carries
# the given title; an id the display does not know is exit 2 with one line.
# Usage: AttachUnderXvfb.sh KRSDLG WAIT_FOR_WINDOW (krs_wait_for_window). Exits 77 (skipped)
# without Xvfb, xmessage, xprop, xwininfo.
set -euo pipefail
krsdlg=$1
wait_for_window=$2
for tool in Xvfb xmessage xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (x11-utils, xvfb)"; exit 77; }
done
work=$(mktemp -d)
pids=()
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number, then a line break, once it listens; read
# from a FIFO, this waits for that (end of file when Xvfb ends first).
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" 2>/dev/null &
pids+=($!)
number=$(head -n1 "$work/display")
[ -n "$number" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$number"
export KORVANA_REGISTRY=$work/registry.reg
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

window_id() { # the id of the top-level window titled $1, once process $2 has mapped it
    "$wait_for_window" "$1" "$2"
}
geometry() { # "x y width height" of window $1 in root coordinates
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

xmessage -name krs-host -title krs-host -geometry 400x300+600+300 "the host" &
pids+=($!)
host=$(window_id krs-host $!)

"$krsdlg" select-item --attach "$host" --title "Attached picker" --lang en &
pids+=($!)
dialog=$(window_id "Attached picker" $!)

failures=0
transient=$(xprop -id "$dialog" WM_TRANSIENT_FOR)
if [[ "$transient" != *"window id # $host" ]]; then
    echo "WM_TRANSIENT_FOR of the dialog: '$transient', expected the host $host"
    failures=1
fi
read -r hx hy hw hh < <(geometry "$host")
read -r dx dy dw dh < <(geometry "$dialog")
off_x=$(( (dx + dw / 2) - (hx + hw / 2) ))
off_y=$(( (dy + dh / 2) - (hy + hh / 2) ))
if (( off_x < -2 || off_x > 2 || off_y < -2 || off_y > 2 )); then
    echo "the dialog ($dx,$dy ${dw}x$dh) is not centred over the host ($hx,$hy ${hw}x$hh)"
    failures=1
fi

# A window id the display does not know: exit 2, one line naming it, no dialog.
set +e
err=$("$krsdlg" select-item --attach 0x1ffffff0 2>&1 >/dev/null)
rc=$?
set -e
if [ $rc -ne 2 ] || [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ] || [[ "$err" != *0x1ffffff0* ]]; then
    echo "an unknown window id: exit $rc, '$err'"
    failures=1
fi
exit $failures
