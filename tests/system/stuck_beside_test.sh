#!/usr/bin/env bash
# Two units on the real stack, the second stuck in its boot loader: an upgrade of the first
# reaches the first alone, and nothing reaches the stuck one.
# Usage: stuck_beside_test.sh BIN_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
cd "$work"
head -c 4096 /dev/urandom >k_dorn_4096.bin

gadget --kdorns 2 --stuck 2
logged 'unit 1: plugged in as "K-Dorn": USB device'
logged 'unit 2: plugged in as "Zelko firmware upgrade": USB device'
"$bin/lumo" firmware flash k_dorn_4096.bin --port "K-Dorn MIDI 1" >out.txt 2>&1 || fail "the flash failed: $(tail -c 400 out.txt)"
grep -q 'K-Dorn is back on "K-Dorn MIDI 1"' out.txt || fail "not back: $(tail -c 300 out.txt)"
cmp -n 4096 k_dorn_4096.bin images/unit1.bin || fail "unit 1's flash is not the image"
reached="$(grep -c 'unit 2: received' gadget.log || true)"
expect_eq "messages that reached the stuck unit" 0 "$reached"
echo PASS
