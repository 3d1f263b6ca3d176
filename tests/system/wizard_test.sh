#!/usr/bin/env bash
# The wizard in a real window (Xvfb and openbox) on the real stack, the whole upgrade with the
# largest image, judged at the unit: step 1's chooser preselects the recognised unit (not the
# kernel's "Midi Through Port-0"), then the request, the unit's USB device gone, the boot loader
# enumerated, connect, erase, the image, reset, the unit back; the image the unit holds equals the
# file; the history line.
# Usage: wizard_test.sh BIN_DIR
# Until step 1's chooser preselects the port of a recognised product, the test goes on with the
# unit chosen by hand and fails at the end, saying so.
source "$(dirname "$0")/lib.sh"
source "$here/window_lib.sh"
bin="$1"
cd "$work"
head -c 63487 /dev/urandom >k_dorn_63487.bin

retry_where() { echo "(wizard)"; }
step() { echo "$SECONDS s: $*"; }

# Windows of the editor named NAME (a whole-name pattern), shown.
named() { xdotool search --all --onlyvisible --pid "$editor" --name "^$1\$" 2>/dev/null; }
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
# click WINDOW X Y, in the window's client coordinates; a negative X or Y counts from the far edge.
click() {
    local target="$1" ox oy w h x="$2" y="$3"
    read -r ox oy < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
    read -r w h < <(size_of "$1")
    [ "$x" -ge 0 ] || x=$((w + x))
    [ "$y" -ge 0 ] || y=$((h + y))
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$target" ] || wait_for 20 'focused "$target"' || fail "window $target does not take the focus"
    gentle_click $((ox + x)) $((oy + y))
}
# The wizard's step buttons, by step.
step_button() { click "$wizard" $((17 + 96 * ($1 - 1) + 45)) 102; }
# step_until N 'CONDITION': step N's button, clicked again (said) while CONDITION has not come true.
step_until() {
    local tries
    # Under load the step before may still be ending (its button not yet enabled) or a click is
    # lost; a click while the step runs or a dialog is up is not taken, so clicking again is safe.
    for tries in 1 2 3 4; do
        [ "$tries" -eq 1 ] || again "step $1's button brought nothing: clicked again"
        step_button "$1"
        wait_for 20 "$2" && return 0
    done
    fail "step $1's button brought nothing: $2"
}
# The device chooser of a step: waits for it; OK is 160 from its right edge, 25 from its bottom.
chooser() {
    wait_for 30 '[ -n "$(named "Choose Your Zelko Device")" ]' || fail "no device chooser"
    chooser="$(named "Choose Your Zelko Device" | head -n 1)"
}
chooser_ok() {
    click "$chooser" -160 -25
    wait_for 20 '[ -z "$(named "Choose Your Zelko Device")" ]' || fail "OK did not close the device chooser"
}
wizard_title() { xdotool getwindowname "$wizard" 2>/dev/null; }
# A message box of the wizard: a window so named that is not the wizard itself.
box() { named "$1" | grep -vx "$wizard" | head -n 1; }
close_box() {
    local b
    b="$(box "$1")"
    wait_for 10 'focused "$b"' && xdotool key --clearmodifiers Return
    wait_for 10 '[ -z "$(box "$1")" ]' || fail "the \"$1\" box stays open"
}

gadget
logged 'unit 1: plugged in as "K-Dorn": USB device'
start_xserver 2>x.err || fail "$(cat x.err)"
start_window_manager openbox 2>x.err || fail "$(cat x.err)"
mkdir -p settings
"$bin/kdorn-lumo" --settings-dir settings --midi-trace trace.txt >editor.out 2>&1 &
editor=$!
wait_for 120 '[ -n "$(named "K-Dorn Lumo V.*")" ]' || fail "no window appeared: $(cat editor.out)"
window="$(named "K-Dorn Lumo V.*" | head -n 1)"
wait_for 30 'xwininfo -id "$window" | grep -q IsViewable' || fail "the window is not shown"

step "Firmware Upgrade"
# In the guest a first click soon after the window shows was once not taken: made again, said.
for tries in 1 2 3; do
    [ "$tries" -eq 1 ] || again "Firmware Upgrade brought no warning: clicked again"
    click "$window" $((65 + 47)) $((405 + 11))
    wait_for 10 '[ -n "$(named "Firmware Upgrader about to start")" ]' && break
done
[ -n "$(named "Firmware Upgrader about to start")" ] || fail "the hub warning did not appear"
warning="$(named "Firmware Upgrader about to start" | head -n 1)"
wait_for 20 'focused "$warning"' || fail "the hub warning did not take the focus"
xdotool key --clearmodifiers Return
wait_for 30 '[ -n "$(named "Firmware Upgrade")" ]' || fail "the wizard did not appear"
wizard="$(named "Firmware Upgrade" | head -n 1)"

step "step 1: Connect, OK as the chooser opened"
step_until 1 '[ -n "$(named "Choose Your Zelko Device")" ]'
chooser
chooser_ok
preselected=yes
wait_for 20 '[ "$(wizard_title)" = "Firmware Upgrade: K-Dorn" ] || [ -n "$(box "Firmware Upgrade")" ]' ||
    fail "step 1 ended neither with the K-Dorn nor with a box: \"$(wizard_title)\""
if [ "$(wizard_title)" != "Firmware Upgrade: K-Dorn" ]; then
    # Noted, then the unit chosen by hand (the second of "Midi Through Port-0" and the unit) so that
    # the rest of the upgrade is shown all the same.
    preselected=no
    step "step 1 preselected another port: choosing the unit's"
    close_box "Firmware Upgrade"
    step_until 1 '[ -n "$(named "Choose Your Zelko Device")" ]'
    chooser
    # The list has the focus: Down goes from the first input to the second.
    wait_for 20 'focused "$chooser"' || fail "the device chooser does not take the focus"
    xdotool key --clearmodifiers Down
    sleep 0.5
    chooser_ok
    wait_for 20 '[ "$(wizard_title)" = "Firmware Upgrade: K-Dorn" ]' || fail "the unit chosen by hand is not the K-Dorn: \"$(wizard_title)\""
fi

# The firmware from a file: M after step 1 leaves the firmware server.
wait_for 10 'focused "$wizard"' || fail "the wizard does not take the focus"
xdotool key --clearmodifiers m
wait_for 10 '[[ "$(wizard_title)" == *"[M]" ]]' || fail "M did not choose the local file: \"$(wizard_title)\""

step "step 2: Erase"
step_until 2 "grep -q 'unit 1: upgrade-mode request' gadget.log"
logged 'unit 1: plugged in as "Zelko firmware upgrade": USB device' 30

step "step 3: Activate"
step_until 3 '[ -n "$(named "Choose Your Zelko Device")" ]'
chooser
chooser_ok

step "step 4: Load File"
step_until 4 '[ -n "$(named "Choose The Firmware File")" ]'
files="$(named "Choose The Firmware File" | head -n 1)"
wait_for 20 'focused "$files"' || fail "the file chooser does not take the focus"
xdotool type --delay 20 "$work/k_dorn_63487.bin"
xdotool key --clearmodifiers Return
wait_for 5 '[ -z "$(named "Choose The Firmware File")" ]' || { focused "$files" && xdotool key --clearmodifiers Return; }
wait_for 10 '[ -z "$(named "Choose The Firmware File")" ]' || fail "the file chooser stays open"

step "step 5: Upgrade"
started=$SECONDS
step_until 5 "grep -q 'unit 1: erased' gadget.log"
wait_for 300 '[ -n "$(named "Firmware Upgrade Success")" ] || [ -n "$(named "Firmware Upgrade Error")" ]' || fail "the upgrade did not end in 300 s"
[ -n "$(named "Firmware Upgrade Success")" ] || fail "the upgrade failed: $(grep -v received gadget.log | tail -5)"
echo "figure: the wizard's upgrade with 63 487 bytes, $((SECONDS - started)) s from Upgrade to its box (real USB, guest)"
close_box "Firmware Upgrade Success"
logged 'unit 1: plugged in as "K-Dorn": USB device.*' 20

order="$(grep -oE 'upgrade-mode request|unplugged|plugged in as "[^"]*"|connected|erased|block 123 written|reset: [a-z]+' gadget.log | uniq | tr '\n' '|')"
expect_eq "the unit's way" 'plugged in as "K-Dorn"|upgrade-mode request|unplugged|plugged in as "Zelko firmware upgrade"|connected|erased|block 123 written|reset: flash|unplugged|plugged in as "K-Dorn"|' "$order"
cmp -n 63487 k_dorn_63487.bin images/unit1.bin || fail "the unit's flash is not the image"
last="$("$bin/lumo" firmware history | tail -1)"
[[ "$last" == *$'\t81 K-Dorn\t'*$'\tk_dorn_63487.bin\t63487\t'*$'\tok\t'* ]] || fail "history: $last"

# The wizard closed (its close-down finds no boot loader), the editor quits.
wait_for 10 'focused "$wizard"' && xdotool key --clearmodifiers Escape
wait_for 20 '[ -z "$(named "Firmware Upgrade.*")" ]' || fail "Escape did not close the wizard"
[ "$preselected" = yes ] ||
    fail "step 1's chooser preselected another port than the K-Dorn's (\"Midi Through Port-0\", the first input): OK was told \"This device is not able to be upgraded by this software.\"; the rest of the upgrade passed with the unit chosen by hand"
echo "PASS ($retries clicks made again)"
