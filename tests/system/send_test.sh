#!/usr/bin/env bash
# lumo ports and send on the real stack: the USB driver's names, the bytes exact at the unit, and
# Send All's messages at least 20 ms apart as the unit receives them.
# Usage: send_test.sh LUMO
source "$(dirname "$0")/lib.sh"
lumo="$1"
cd "$work"

plug u1 K-Dorn
ports="$("$lumo" ports)"
echo "$ports"
# The port JUCE lists is the driver's port name; the product is known from it.
grep -qP '^OUT\tK-Dorn MIDI 1\teditor\t81\tK-Dorn$' <<<"$ports" || fail "the unit's output is not listed as the K-Dorn"
grep -qP '^IN\tK-Dorn MIDI 1\t81\tK-Dorn$' <<<"$ports" || fail "the unit's input is not listed as the K-Dorn"

# One mode.
"$lumo" send --mode Logic --port "K-Dorn MIDI 1" || fail "send --mode Logic failed"
sleep 0.5
expect_eq "one mode" "$("$lumo" message --mode Logic)" "$(received u1)"

# A SysEx file: its bytes, all of them.
: >"$work/u1.log"
"$lumo" export --all --output all.syx >/dev/null
"$lumo" send all.syx --port "K-Dorn MIDI 1" || fail "send all.syx failed"
sleep 1
expect_eq ".syx" "$(python3 -c 'import sys; print(" ".join("%02X" % b for b in open(sys.argv[1], "rb").read()))' all.syx)" "$(received u1)"

# All seven modes: each message whole, the current one last, and the gaps between the starts of
# messages as the unit received them.
: >"$work/u1.log"
"$lumo" send --all --port "K-Dorn MIDI 1" || fail "send --all failed"
sleep 1
messages="$(received u1 | sed 's/F7 /F7\n/g')"
count="$(grep -c '^F0 7D .* F7$' <<<"$messages" || true)"
expect_eq "messages of --all" 7 "$count"
while read -r m; do
    expect_eq "length of a message" 40 "$(wc -w <<<"$m")"
done <<<"$messages"
python3 - "$work/u1.log" <<'PY' || fail "Send All's messages closer than 20 ms at the unit"
import sys
starts = []
for line in open(sys.argv[1]):
    t, *data = line.split()
    # A read holding a message's start dates it; the USB path may bunch a message's tail with
    # the next one's start, never two starts closer than the sender's pause.
    for i, b in enumerate(data):
        if b == "F0":
            starts.append(float(t))
gaps = [round((b - a) * 1000, 1) for a, b in zip(starts, starts[1:])]
print("figure: Send All, gaps between messages at the unit (ms):", gaps)
sys.exit(0 if len(gaps) == 6 and min(gaps) >= 20 else 1)
PY

# Two units of one model: two clients with the same port name, told apart by their place; a send
# reaches only the one named.
plug u2 K-Dorn
ports="$("$lumo" ports)"
grep -qP '^OUT\tK-Dorn MIDI 1 \(2\)\teditor\t81\tK-Dorn$' <<<"$ports" || fail "the second unit is not listed as \"K-Dorn MIDI 1 (2)\": $ports"
: >"$work/u1.log"
"$lumo" send --mode Logic --port "K-Dorn MIDI 1 (2)" || fail "send to the second unit failed"
sleep 0.5
expect_eq "the unit named" "$("$lumo" message --mode Logic)" "$(received u2)"
expect_eq "the other unit" "" "$(received u1)"
unplug u2

# Unplugged, the port is gone and a send says so.
unplug u1
sleep 0.5
if "$lumo" send --port "K-Dorn MIDI 1" 2>err.txt; then fail "send to an unplugged unit succeeded"; fi
cat err.txt
echo "PASS"
