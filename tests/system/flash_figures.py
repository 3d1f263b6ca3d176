#!/usr/bin/env python3
"""The figures of a flash on the real stack, from the program's own --midi-trace and lumo-gadget's
log of what the unit received.

    flash_figures.py TRACE GADGET_LOG PORT [UNIT]
prints "figure: ..." lines and exits 1 when the unit lost or missed a message: the judge is what
the device could take. The host ratio and the pacing's spans are figures, not judges: under
software emulation the USB path carries about one message per ms, and the system's driver holds
the program's writes back to that, so the trace's times are the USB path's as much as the
program's."""
import re, sys

trace, log, port = sys.argv[1:4]
unit = sys.argv[4] if len(sys.argv) > 4 else "1"
PAUSE_MS, GAPS_MS = 1.0, 4 * 18

# The exchange: from the first message to the boot loader to the reset's answer.
out_times, answers = [], []
for line in open(trace):
    m = re.match(r'(\S+) (OUT|IN) "(.*)" (.*)', line.strip())
    if not m or m.group(3) != port:
        continue
    t = float(m.group(1))
    if m.group(2) == "OUT":
        out_times.append(t)
    else:
        answers.append((t, m.group(4)))
if not out_times or not answers:
    sys.exit(f"no exchange with {port!r} in the trace")
reset = [t for t, b in answers if b == "9F 02 00"]
end = reset[-1] if reset else answers[-1][0]
sent = [t for t in out_times if t <= end]
flash_s = end - sent[0]
# The device's share: from the last message before each answer to that answer.
device_s, i = 0.0, 0
for t, _ in answers:
    while i + 1 < len(sent) and sent[i + 1] <= t:
        i += 1
    if sent[i] <= t:
        device_s += t - sent[i]
floor_s = (len(sent) // 2 * PAUSE_MS + GAPS_MS) / 1000
ratio = (flash_s - device_s) / floor_s
print(f"figure: flash on real USB: {flash_s:.2f} s, the device's answers {device_s:.2f} s, "
      f"pacing floor {floor_s:.2f} s, host ratio {ratio:.4f} ({len(sent)} messages)")

# What the unit received, by its own clock.
got, lost = [], 0
for line in open(log):
    m = re.match(rf"(\S+) unit {unit}: received (.*)", line.strip())
    if m and m.group(2).startswith(("8F", "9F")):
        got.append(float(m.group(1)))
    lost += f"unit {unit}: lost a message" in line
if len(got) < 2:
    sys.exit("the unit received nothing")
span = got[-1] - got[0]
gaps = sorted(b - a for a, b in zip(got, got[1:]))
burst, j = 0, 0
for k in range(len(got)):
    while got[k] - got[j] > 0.008:
        j += 1
    burst = max(burst, k - j + 1)
print(f"figure: device side: {len(got)} messages in {span:.2f} s ({len(got) / span / 1000:.2f} per ms), "
      f"median gap {gaps[len(gaps) // 2] * 1000:.2f} ms, 99th percentile {gaps[int(len(gaps) * 0.99)] * 1000:.2f} ms, "
      f"most in any 8 ms {burst} (it takes up to 16 at once, then drains them for 8 ms), lost {lost}")
# Any three messages in a row span one of the pacing's pauses.
spans = [(b - a) * 1000 for a, b in zip(sent, sent[2:])]
short = sum(1 for s in spans if s < PAUSE_MS - 0.001)
print(f"figure: three messages in a row within less than the pacing's {PAUSE_MS} ms pause, by the trace's "
      f"times: {short} of {len(spans)} (shortest {min(spans):.3f} ms)")
bad = []
if lost:
    bad.append(f"the unit lost {lost} messages")
if len(got) < len(sent):
    bad.append(f"the unit received {len(got)} of {len(sent)} messages")
if bad:
    sys.exit("; ".join(bad))
