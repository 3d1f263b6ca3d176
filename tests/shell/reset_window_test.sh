#!/usr/bin/env bash
# The reset key in the real window: after R, "Send Data" sends what the trigger-mode and
# device-status selectors show. Driven with the keyboard and the pointer through X, once on bare
# Xvfb and once under openbox, on an X server of its own.
set -u

app="${1:?usage: reset_window_test.sh PATH/TO/kdorn-lumo}"

source "$(dirname "$0")/../support/window_test.sh"
need_tools xdotool xwininfo xprop openbox

retry_where() { echo "($phase)"; }

# The first click after a drop-down has closed, and whether it was taken. One not taken now and
# then is JUCE tearing the drop-down down under load; more than one in a scenario is an editor
# that swallows such clicks, which fails.
after_drop_down=0
swallowed=0
first_click_after_drop_down() {
    [ "$after_drop_down" -eq 1 ] || return 0
    after_drop_down=0
    if [ "$1" -gt 1 ]; then
        swallowed=$((swallowed + 1))
        [ "$swallowed" -le 1 ] || fail "the first click after a drop-down closed was not taken, $swallowed times"
    fi
}

# send_and_read: "Send Data", then bytes 23 and 24 of the message that went out, in $sent.
send_and_read() {
    local before tries
    before="$(sent_count)"
    # A click that comes while JUCE still tears down a drop-down or box that has left the
    # screen is not taken (seen under load); one that sent nothing is made again. A second
    # send would be the same message, and a click while the box of the first is up goes nowhere.
    for tries in 1 2 3; do
        [ "$tries" -eq 1 ] || again "Send Data sent nothing: clicked again"
        click "$window" 496 416
        wait_for 7 '[ "$(sent_count)" -gt "$before" ]' && break
    done
    wait_for 20 '[ "$(sent_count)" -gt "$before" ]' || fail "Send Data sent nothing"
    first_click_after_drop_down "$tries"
    close_box "Send Mapping"
    wait_for 10 'focused "$window"' || fail "the focus does not come back to the window"
    sent="$(grep ' OUT ' "$trace" | tail -n 1 | awk '{print $27, $28}')"
}

# The editor's windows on screen but its tooltips, which come and go with the pointer.
windows_shown() {
    local n=0 w
    for w in $(xdotool search --all --onlyvisible --pid "$editor" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = tooltip ] || n=$((n + 1))
    done
    echo "$n"
}

# next_item X Y: opens the drop-down at that point of the panel and picks the item below the shown one.
next_item() {
    local before
    before="$(windows_shown)"
    local tries
    for tries in 1 2 3; do
        [ "$tries" -eq 1 ] || again "the drop-down at $1,$2 did not open: clicked again"
        click "$window" "$1" "$2"
        wait_for 7 '[ "$(windows_shown)" -gt "$before" ]' && break
    done
    # Keys sent before the drop-down is open would go to the panel.
    wait_for 10 '[ "$(windows_shown)" -gt "$before" ]' || fail "the drop-down at $1,$2 did not open"
    first_click_after_drop_down "$tries"
    keys Down Return
    wait_for 10 '[ "$(windows_shown)" -eq "$before" ]' || fail "the drop-down at $1,$2 did not close"
    after_drop_down=1
}

scenario() {
    after_drop_down=0
    swallowed=0
    settings="$scratch/$phase/settings"
    trace="$scratch/$phase/trace.txt"
    mkdir -p "$settings"

    "$app" --settings-dir "$settings" --virtual-devices --midi-trace "$trace" &
    editor=$!
    window=""
    until_true 30 editor_shown || fail "no window appeared"
    # Every point clicked below is at the panel's fixed layout.
    wait_for 10 '[ "$(client_size "$window")" = "864x438" ]' || fail "the window is $(client_size "$window"), not 864x438"

    # Connect: the chooser offers the emulated K-Dorn first. A window manager may still be
    # placing the window after it shows, so a click that found nothing is made again where the
    # window is now. Known cause of the retry in the sanitizer build, on bare Xvfb too: a click
    # within about 0.3 s of the window's showing never reaches JUCE's handler of X's button
    # events (taken at once in the plain build; after 0.3 s in both); why is not known.
    local tries
    for tries in 1 2 3 4; do
        [ "$tries" -eq 1 ] || again "Connect opened no chooser: clicked again where the window is now"
        click "$window" 390 416
        wait_for 5 '[ -n "$(find_window "Select your device")" ]' && break
    done
    [ -n "$(find_window 'Select your device')" ] \
        || fail "no port chooser; windows: $(xwininfo -root -tree | grep -E 'K-Dorn|Select|Send' | tr -s ' ')"
    # Without a window manager JUCE draws the frame itself: the 300 x 200 content sits above
    # the bottom border, as far in from the sides as from the bottom. The dialog is sized to its
    # content after it shows, so the click waits for a size that holds; on a loaded machine a
    # click on a window just shown was once not taken, so one that changed nothing is made again
    # while the chooser is still there.
    local chooser w h border
    chooser_size() { xwininfo -id "$chooser" 2>/dev/null | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}'; }
    size_holds() { local before; before="$(chooser_size)"; sleep 0.3; [ "$(chooser_size)" = "$before" ]; }
    for tries in 1 2 3; do
        chooser="$(find_window 'Select your device')"
        [ -n "$chooser" ] || break
        [ "$tries" -eq 1 ] || again "the port chooser's OK did not close it: clicked again"
        wait_for 10 size_holds || fail "the port chooser's size does not settle: $(chooser_size)"
        read -r w h < <(chooser_size)
        border=$(( (w - 300) / 2 ))
        click "$chooser" $(( border + 140 )) $(( h - 200 - border + 175 ))
        wait_for 5 '[ -z "$(find_window "Select your device")" ]' && break
    done
    wait_for 10 '[ -z "$(find_window "Select your device")" ]' || fail "the port chooser stays open"

    # "Toggle" and "Slave", each one item below the factory choice.
    next_item 104 364
    next_item 215 364
    send_and_read
    [ "$sent" = "55 01" ] || fail "the choices did not reach the device: $(tail -n 1 "$trace")"

    click "$window" 169 147 # control 1: R reaches the panel through the focused control
    after_drop_down=0       # a click whose effect is not seen: not counted
    keys r # handled before the click that follows it
    send_and_read
    [ "$sent" = "00 00" ] || fail "after R the image should say Trigger and Master: $(tail -n 1 "$trace")"

    # The selectors must show what was sent: one item below "Trigger" and "Master" is
    # "Toggle" and "Slave". Had they kept showing "Toggle" and "Slave", this would not be.
    next_item 104 364
    next_item 215 364
    send_and_read
    [ "$sent" = "55 01" ] || fail "after R the selectors did not show what was sent: $(tail -n 1 "$trace")"

    keys Escape
    wait_for 20 '! kill -0 "$editor" 2>/dev/null' || fail "Escape did not quit"
    wait "$editor"
    editor=""
}

# A display of its own: its clicks, keys and window manager must not meet the windows of tests
# that run beside it.
phase="bare Xvfb"
own_xserver
scenario

phase="openbox"
own_window_manager openbox
scenario
stop_xserver

echo "PASS ($retries clicks or keys made again)"
