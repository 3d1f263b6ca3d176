#!/usr/bin/env bash
# A unit pulled out of USB mid-write, on the real stack: lumo says within about a second that it
# was disconnected during the upgrade, never that it was upgraded; the history keeps the attempt
# unfinished; plugged in again the unit is in its boot loader, and the rescue brings it back.
# Usage: pull_out_test.sh BIN_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
cd "$work"
head -c 20480 /dev/urandom >k_dorn_20480.bin
# The gadget's log is on the monotonic clock; the guest is never suspended, so the time since boot
# is the same clock, and read without starting a program.
monotonic() { local up _; read -r up _ </proc/uptime; echo "$up"; }

gadget --unplug-at-block 12
logged 'unit 1: plugged in as "K-Dorn": USB device'
status=0
"$bin/lumo" firmware flash k_dorn_20480.bin --port "K-Dorn MIDI 1" >out.txt 2>err.txt || status=$?
ended="$(monotonic)"
expect_eq "exit status" 1 "$status"
expect_eq "the last line" "K-Dorn was disconnected during the upgrade, and its firmware is incomplete. Plug it in again (it starts in firmware upgrade mode) and upgrade it once more." "$(tail -1 err.txt)"
! grep -q "Your firmware has been upgraded!" out.txt || fail "said upgraded: $(tail -c 300 out.txt)"
pulled="$(grep -m1 'unit 1: pulled out at block 12' gadget.log | cut -d' ' -f1)"
[ -n "$pulled" ] || fail "the unit was not pulled out: $(grep -v received gadget.log | tail)"
python3 - "$pulled" "$ended" <<'PY' || fail "noticed too late"
import sys
late = float(sys.argv[2]) - float(sys.argv[1])
print(f"figure: pulled out mid-write, lumo's end {late:.2f} s after it (real USB)")
sys.exit(0 if late < 2.0 else 1)
PY
last="$("$bin/lumo" firmware history | tail -1)"
[[ "$last" == unfinished$'\t'*$'\tk_dorn_20480.bin\t'*$'\tstarted\t'* ]] || fail "history: $last"

# Plugged in again, it starts in its boot loader; the history knows what it is.
lines="$(wc -l <gadget.log)"
kill -USR1 "$gadget_pid"
logged_after "$lines" 'unit 1: plugged in as "Zelko firmware upgrade": USB device' 10
: >images/unit1.bin
"$bin/lumo" firmware flash k_dorn_20480.bin --port "Zelko firmware upgrade MIDI 1" >rescue.txt 2>&1 ||
    fail "the rescue failed: $(tail -c 400 rescue.txt)"
grep -q "The last upgrade of a K-Dorn did not finish: upgrading it now." rescue.txt || fail "rescue: $(head -c 400 rescue.txt)"
grep -q 'K-Dorn is back on "K-Dorn MIDI 1"' rescue.txt || fail "not back: $(tail -c 300 rescue.txt)"
cmp -n 20480 k_dorn_20480.bin images/unit1.bin || fail "the rescued unit's flash is not the image"
last="$("$bin/lumo" firmware history | tail -1)"
[[ "$last" == *$'\tok\t'* ]] || fail "history after the rescue: $last"
echo PASS
