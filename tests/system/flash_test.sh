#!/usr/bin/env bash
# The whole upgrade through lumo firmware flash on the real stack, judged at the unit: the
# request, the unit's USB device gone, the boot loader enumerated, connect, erase, the largest
# image, reset, the unit back; the image the unit holds equals the file; the pacing from the
# program's trace and what the unit received (figures); the history line.
# Usage: flash_test.sh BIN_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
cd "$work"
head -c 63487 /dev/urandom >k_dorn_63487.bin

gadget
logged 'unit 1: plugged in as "K-Dorn": USB device'
"$bin/lumo" --midi-trace trace.txt firmware flash k_dorn_63487.bin --port "K-Dorn MIDI 1" >out.txt 2>err.txt ||
    fail "the flash failed: $(tail -c 300 out.txt) $(cat err.txt)"
grep -q "Your firmware has been upgraded!" out.txt || fail "no success: $(tail -c 300 out.txt)"
grep -q 'K-Dorn is back on "K-Dorn MIDI 1"' out.txt || fail "the unit is not said to be back: $(tail -c 300 out.txt)"
# lumo may see the unit's port before the gadget has logged it back.
logged 'unit 1: reset: flash' 10
logged_after "$(grep -n -m1 'unit 1: reset: flash' gadget.log | cut -d: -f1)" 'unit 1: plugged in as "K-Dorn": USB device' 10

# The unit's way, in order.
order="$(grep -oE 'upgrade-mode request|unplugged|plugged in as "[^"]*"|connected|erased|block 123 written|reset: [a-z]+' gadget.log | uniq | tr '\n' '|')"
expect_eq "the unit's way" 'plugged in as "K-Dorn"|upgrade-mode request|unplugged|plugged in as "Zelko firmware upgrade"|connected|erased|block 123 written|reset: flash|unplugged|plugged in as "K-Dorn"|' "$order"
cmp -n 63487 k_dorn_63487.bin images/unit1.bin || fail "the unit's flash is not the image"

python3 "$(dirname "$0")/flash_figures.py" trace.txt gadget.log "Zelko firmware upgrade MIDI 1" || fail "the flash's figures"

last="$("$bin/lumo" firmware history | tail -1)"
[[ "$last" == *$'\t81 K-Dorn\tK-Dorn MIDI 1\tk_dorn_63487.bin\t63487\t'*$'\t124\t'*$'\tok\t'* ]] || fail "history: $last"
echo PASS
