#!/usr/bin/env bash
# lumo.exe under Wine prints the mapping message the Linux lumo prints, byte for byte (Windows
# ends its lines with CR LF), for the same inputs, and fails the same way on bad input.
#   message_bytes_test.sh PATH/TO/lumo.exe PATH/TO/linux/lumo
set -uo pipefail
win="$1" linux="$2"
[ -x "$linux" ] || { echo "no Linux lumo at $linux"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<map mode="CC" name="x"><controls>'
    for id in 1 2 3 4 5 6 7 8; do
        echo "<control id=\"$id\" kind=\"button\" chan=\"$((id + 3))\" value=\"$((id * 15))\"/>"
    done
    echo '</controls></map>'
} >cc.lumo
echo 'not a map' >bad.lumo

cases=(
    "message"
    "message --mode Logic"
    "message --mode Samplitude --toggle --slave"
    "message --mode Program --slave"
    "message cc.lumo"
    "message cc.lumo --mode Note --toggle"
    "message bad.lumo"
    "message --mode Nowhere"
)
failures=0
for c in "${cases[@]}"; do
    # shellcheck disable=SC2086
    "$linux" $c >linux.out 2>linux.err
    linux_status=$?
    # shellcheck disable=SC2086
    wine "$win" $c >win.out 2>win.err
    win_status=$?
    tr -d '\r' <win.out >win.unix
    if ! cmp -s linux.out win.unix || [ "$linux_status" != "$win_status" ]; then
        echo "FAIL: lumo $c: Linux (exit $linux_status):"; cat linux.out linux.err
        echo "Windows (exit $win_status):"; cat win.unix win.err
        failures=$((failures + 1))
    elif [ "$linux_status" = 0 ] && [ ! -s linux.out ]; then
        echo "FAIL: lumo $c printed nothing"; failures=$((failures + 1))
    else
        echo "ok: lumo $c (exit $linux_status)"
    fi
done
[ "$failures" = 0 ]
