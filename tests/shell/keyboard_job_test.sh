#!/usr/bin/env bash
# A whole job with keys alone in the real window: mode "Logic", button 3, channel 2, value 21,
# "Toggle", Connect, "Send Data", "Save File"; checked in the message that went out and in the
# saved file. Then Escape closes the file chooser from its name box, and an open list before it
# quits. Once on bare Xvfb and once under
# openbox, on an X server of its own.
set -u

app="${1:?usage: keyboard_job_test.sh PATH/TO/kdorn-lumo}"

source "$(dirname "$0")/../support/window_test.sh"
need_tools xdotool xwininfo openbox

retry_where() { echo "($phase)"; }

# tabs N [shift]: N presses of Tab (or Shift+Tab) to the main window.
tabs() { local key=Tab; [ "${2:-}" = shift ] && key=shift+Tab; keys $(for _ in $(seq 1 "$1"); do echo "$key"; done); }

scenario() {
    settings="$scratch/$phase/settings"
    trace="$scratch/$phase/trace.txt"
    saved="$scratch/$phase/job.lumo"
    mkdir -p "$settings"

    "$app" --settings-dir "$settings" --virtual-devices --midi-trace "$trace" &
    editor=$!
    window=""
    until_true 30 editor_shown || fail "no window appeared"

    # Reading order: the eight buttons, the five selectors, the five command buttons. The
    # focus starts on the panel, before the first of them.
    tabs 11                   # the mode selector
    keys Down Down            # "Logic"
    tabs 10 shift             # button 1
    keys Right Right space    # button 3, selected
    tabs 9                    # the channel selector
    keys Down                 # channel 2
    tabs 1                    # the value selector: up to its first item (0), then down to 21
    keys $(for _ in $(seq 1 127); do echo Up; done)
    keys $(for _ in $(seq 1 21); do echo Down; done)
    tabs 4 shift              # the trigger-mode selector
    keys Down                 # "Toggle"
    tabs 6                    # Connect
    keys space
    local chooser
    wait_for 10 '[ -n "$(find_window "Select your device")" ]' || fail "Connect opened no port chooser"
    chooser="$(find_window 'Select your device')"
    # The chooser's list has the focus, its first port (the emulated K-Dorn) chosen; Tab goes
    # to its Connect button.
    # Keys at once, as a quick user's: the window hands its focus on as it gains it.
    wait_for 10 'focused "$chooser"' || fail "the port chooser does not take the focus"
    xdotool key --clearmodifiers Tab Return
    wait_for 10 '[ -z "$(find_window "Select your device")" ]' || fail "Tab, Return did not connect"

    local before
    before="$(sent_count)"
    tabs 1                    # Send Data
    keys space
    wait_for 20 '[ "$(sent_count)" -gt "$before" ]' || fail "Send Data sent nothing"
    close_box "Send Mapping"

    tabs 2                    # Save File
    keys space
    wait_for 10 '[ -n "$(find_window "Save Mapping")" ]' || fail "Save File opened no chooser"
    local save
    save="$(find_window 'Save Mapping')"
    wait_for 10 'focused "$save"' || fail "the file chooser does not take the focus"
    # The name box has the focus: the first Return takes the typed path in (the folder and the
    # name), the second saves, as a name without a folder would at once.
    xdotool type --delay 20 "$saved"
    xdotool key --clearmodifiers Return
    sleep 0.5
    xdotool key --clearmodifiers Return
    wait_for 10 '[ -s "$saved" ]' || fail "nothing saved to $saved"

    # The message: channel byte of button 3 (byte 8), its value (16), trigger mode (23), mode (29).
    local sent
    sent="$(grep ' OUT ' "$trace" | tail -n 1 | awk '{print $12, $20, $27, $33}')"
    [ "$sent" = "01 15 55 02" ] || fail "the keys did not make the message: $(grep ' OUT ' "$trace" | tail -n 1)"
    grep -q 'mode="Logic"' "$saved" || fail "the saved file is not of mode Logic: $(cat "$saved")"
    grep -Eq '<control id="3"[^>]*chan="2"[^>]*value="21"' "$saved" \
        || fail "the saved file does not hold channel 2, value 21 for button 3: $(cat "$saved")"

    # Escape in a file chooser's name box, after a letter typed there, closes the chooser (the
    # box once kept Escape to itself).
    wait_for 10 'focused "$window"' || fail "the focus does not come back to the window"
    tabs 1 shift              # Load File
    keys space
    wait_for 10 '[ -n "$(find_window "Load Mapping")" ]' || fail "Load File opened no chooser"
    local load
    load="$(find_window 'Load Mapping')"
    wait_for 10 'focused "$load"' || fail "the file chooser does not take the focus"
    xdotool type --delay 20 "r"
    xdotool key --clearmodifiers Escape
    wait_for 10 '[ -z "$(find_window "Load Mapping")" ]' || fail "Escape in the name box did not close the chooser"
    kill -0 "$editor" 2>/dev/null || fail "Escape in the chooser quit the editor"
    wait_for 10 'focused "$window"' || fail "the focus does not come back to the window after the chooser"
    tabs 1                    # Save File again

    # Escape closes an open list first; the next one quits.
    local shown
    shown="$(xdotool search --all --onlyvisible --pid "$editor" 2>/dev/null | wc -l)"
    tabs 7 shift              # the mode selector, back from Save File
    keys space
    wait_for 10 '[ "$(xdotool search --all --onlyvisible --pid "$editor" 2>/dev/null | wc -l)" -gt "$shown" ]' || fail "Space opened no list"
    keys Escape
    sleep 1
    kill -0 "$editor" 2>/dev/null || fail "Escape quit with the list open"
    keys Escape
    wait_for 20 '! kill -0 "$editor" 2>/dev/null' || fail "Escape did not quit"
    wait "$editor"
    editor=""
}

phase="bare Xvfb"
own_xserver
scenario

phase="openbox"
own_window_manager openbox
scenario
stop_xserver

echo "PASS ($retries keys pressed again)"
