#!/usr/bin/env bash
# The editor in a real window (Xvfb and openbox) on the real stack, driven by clicks and keys,
# judged at the units: Connect lists the unit by its USB name and Send Data brings it the 40 bytes
# exact; a unit plugged in while the chooser is open is in its list, which opens at once (the
# time is a figure); the unit chosen is followed when it is plugged in again.
# Usage: editor_test.sh BIN_DIR
source "$(dirname "$0")/lib.sh"
source "$here/window_lib.sh"
bin="$1"
cd "$work"

retry_where() { echo "(editor)"; }

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1; }
main_window() { xdotool search --all --onlyvisible --pid "$editor" --name '^K-Dorn Lumo V' 2>/dev/null | head -n 1; }
shown_windows() { xdotool search --all --onlyvisible --pid "$editor" 2>/dev/null | wc -l; }
keys_to() {
    local target="$1"; shift
    wait_for 20 'focused "$target"' || fail "window $target does not take the focus"
    xdotool key --clearmodifiers "$@"
}
keys() { keys_to "$window" "$@"; }
tabs() { local key=Tab; [ "${2:-}" = shift ] && key=shift+Tab; keys $(for _ in $(seq 1 "$1"); do echo "$key"; done); }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Where the test is, for a failure's report.
step() { echo "$SECONDS s: $*"; }

# click X Y: a click at a point of the main window's client area (the command buttons' centres:
# Connect 390 416, Send Data 496 416).
click() {
    local ox oy
    read -r ox oy < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || wait_for 20 'focused "$window"' || fail "the window does not take the focus"
    gentle_click $((ox + $1)) $((oy + $2))
}
connect() {
    # In the guest a first click soon after the window shows was once not taken: made again, said.
    local tries
    for tries in 1 2 3; do
        [ "$tries" -eq 1 ] || again "Connect brought no chooser: clicked again"
        click 390 416
        wait_for 10 '[ -n "$(find_window "Select your device")" ]' && break
    done
    [ -n "$(find_window "Select your device")" ] || fail "Connect opened no port chooser"
    chooser="$(find_window 'Select your device')"
}

# The result box of Send Data: its text is not read, the unit's side tells what arrived.
close_send_box() {
    wait_for 20 '[ -n "$(find_window "Send Mapping")" ]' || fail "Send Data brought no \"Send Mapping\" box"
    local box
    box="$(find_window "Send Mapping")"
    keys_to "$box" Return
    wait_for 20 '[ -z "$(find_window "Send Mapping")" ]' || fail "the \"Send Mapping\" box stays open"
}
# The last mapping a unit of lumo-gadget received (LOG): its bytes, space-separated.
last_mapping() { grep -E "unit 1: received F0 " "$1" | tail -n 1 | sed 's/.*received //'; }
count() { grep -c "$1" "$2" || true; }
send_data() {
    local tries
    for tries in 1 2 3; do
        [ "$tries" -eq 1 ] || again "Send Data brought no box: clicked again"
        click 496 416
        wait_for 10 '[ -n "$(find_window "Send Mapping")" ]' && break
    done
    close_send_box
}

gadget
logged 'unit 1: plugged in as "K-Dorn": USB device'

start_xserver 2>x.err || fail "$(cat x.err)"
start_window_manager openbox 2>x.err || fail "$(cat x.err)"
mkdir -p settings
started=$SECONDS
"$bin/kdorn-lumo" --settings-dir settings --midi-trace trace.txt >editor.out 2>&1 &
editor=$!
window=""
wait_for 120 '[ -n "$(main_window)" ]' || fail "no window appeared: $(cat editor.out)"
window="$(main_window)"
wait_for 30 'xwininfo -id "$window" | grep -q IsViewable' || fail "the window is not shown"
echo "figure: the editor's window shown $((SECONDS - started)) s after its start (real stack, guest)"

# Connect: the chooser's first port is the unit, by its USB name; Send Data brings it the image.
step "Connect"
connect
keys_to "$chooser" Tab Return
wait_for 20 '[ -z "$(find_window "Select your device")" ]' || fail "Tab, Return did not connect"
step "Send Data"
send_data
logged 'unit 1: received F0 ' 10
first="$(last_mapping gadget.log)"
expect_eq "length of the mapping at the unit" 40 "$(wc -w <<<"$first")"
sent="$(grep ' OUT ' trace.txt | tail -n 1)"
[[ "$sent" == *"K-Dorn MIDI 1"* ]] || fail "the editor did not send to \"K-Dorn MIDI 1\": $sent"
[[ "$sent" == *"$first"* ]] || fail "the unit received other bytes than the editor sent: [$first], trace: $sent"

# A unit plugged in while the chooser is open: its list has it, and opens at once.
step "Connect, a unit plugged in"
connect
plug u2 K-Dorn
# The chooser looks at the ports once a second.
sleep 2
before="$(shown_windows)"
wait_for 20 'focused "$chooser"' || fail "the chooser does not take the focus"
asked="$(now_ms)"
# On a loaded machine a key can reach the chooser before it takes it: one that opened nothing in
# 10 s is pressed again (a RETRY line); the figure still counts from the first.
for tries in 1 2; do
    [ "$tries" -eq 1 ] || again "Return on the chooser's list opened no list: pressed again"
    xdotool key --clearmodifiers Return
    wait_for $((tries * 10)) '[ "$(shown_windows)" -gt "$before" ]' && break
done
[ "$(shown_windows)" -gt "$before" ] || fail "Return on the chooser's list opened no list"
echo "figure: the chooser's list opened $(( $(now_ms) - asked )) ms after Return, a unit plugged in while it was open (real stack, guest)"
# Closed again, the second item chosen, connected.
xdotool key --clearmodifiers Escape
wait_for 10 '[ "$(shown_windows)" -le "$before" ]' || fail "Escape left the chooser's list open"
keys_to "$chooser" Down Tab Return
wait_for 20 '[ -z "$(find_window "Select your device")" ]' || fail "Down, Tab, Return did not connect"
units_before="$(count 'unit 1: received' gadget.log)"
send_data
wait_for 10 '[ -n "$(received u2)" ]' || fail "Send Data did not reach the unit plugged in while the chooser was open"
expect_eq "the mapping at the second unit" "$first" "$(received u2)"
expect_eq "messages to the first unit" "$units_before" "$(count 'unit 1: received' gadget.log)"

step "the chosen unit plugged in again"
# The unit chosen, pulled out and plugged in again (another client, the same name), is followed.
unplug u2
sleep 1
plug u2 K-Dorn
sleep 1.5
send_data
wait_for 10 '[ -n "$(received u2)" ]' || fail "Send Data did not reach the chosen unit plugged in again"
expect_eq "the mapping at the unit plugged in again" "$first" "$(received u2)"

keys Escape
wait_for 30 '! kill -0 "$editor" 2>/dev/null' || fail "Escape did not quit"
wait "$editor" || true
editor=""
echo "PASS ($retries clicks made again)"
