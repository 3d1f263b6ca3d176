#!/usr/bin/env bash
# The editor's real window under X, on an X server of its own, bare or under a window manager:
# its title and fixed size, the wizard's size, a file given on the command line, one instance at
# a time with the hand-over of a file (the running editor restored and in front; under an open
# wizard, the wizard in front and the file loaded once it has closed), nothing written
# before quitting, and Escape quitting with the maps in the settings file.
#   real_window_test.sh PATH/TO/kdorn-lumo PATH/TO/lumo_settings_reader none|openbox|fluxbox|icewm
set -u

app="$(realpath "${1:?usage: real_window_test.sh KDORN-LUMO SETTINGS-READER WM}")"
reader="$(realpath "${2:?settings reader}")"
wm="${3:?window manager, or none}"
source "$(dirname "$0")/../support/window_test.sh"
need_tools xdotool xprop xwininfo xmessage python3

pids=()
on_cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; }
retry_where() { echo "[$wm]"; }

# Our own X server, so that tests never share one.
own_xserver
unset XDG_RUNTIME_DIR
export XDG_CONFIG_HOME="$scratch/config" HOME="$scratch/home"
mkdir -p "$HOME"

if [ "$wm" != none ]; then
    own_window_manager "$wm"
fi

settings="$scratch/settings"
files="$scratch/files"
mkdir -p "$settings" "$files/elsewhere"

# A mapping file: mode, channel, first value (the eight values count up from it).
mapping() {
    local c
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo "<map mode=\"$1\" name=\"$1\"><controls>"
        for c in 1 2 3 4 5 6 7 8; do
            echo "<control id=\"$c\" kind=\"button\" chan=\"$2\" value=\"$(($3 + c - 1))\"/>"
        done
        echo '</controls></map>'
    }
}
mapping Logic 5 100 >"$files/first.lumo"
mapping CC 9 60 >"$files/second.lumo"

# A bad option is refused before any window opens.
"$app" --settings-dir "$settings" --no-such-option 2>"$scratch/err"
status=$?
[ "$status" -eq 2 ] || fail "a bad option gave exit status $status, not 2"
grep -q 'unknown option' "$scratch/err" || fail "no reason given for a bad option: $(cat "$scratch/err")"

# The first start, with a file named relative to its folder.
(cd "$files" && exec "$app" --settings-dir "$settings" --virtual-devices first.lumo) &
editor=$!

until_true 30 editor_shown || fail "no window appeared"
title="$(xdotool getwindowname "$window")"
version="$("$app" --version)"
[ "$title" = "K-Dorn Lumo V${version#kdorn-lumo }" ] || fail "title is '$title' ($version)"

shows_fixed "$window" 864x438 "the editor's window"

# A resize from outside (the user, a window manager that ignores the limits) does not stick.
xdotool windowsize "$window" 500 300 2>/dev/null
sleep 0.5
shows_fixed "$window" 864x438 "the editor's window after a resize request"

# The toolkit lets go of a window's image 3 s after its last paint and, painting into a new one,
# places the window again, which drops its limits; that paint may be of one button alone (here
# "Send Data" under the pointer, whose tooltip shows that the editor has taken the pointer).
sleep 3.5
xdotool mousemove --window "$window" 496 416
tooltip() { [ -n "$(xdotool search --all --onlyvisible --pid "$editor" --name '^tooltip$' 2>/dev/null)" ]; }
until_true 10 tooltip || fail "no tooltip over Send Data"
shows_fixed "$window" 864x438 "the editor's window after a paint of one button, idle before"
xdotool mousemove 1 1

nothing_written() { [ -z "$(find "$settings" "$XDG_CONFIG_HOME" -type f 2>/dev/null)" ]; }
nothing_written || fail "settings were written before quitting: $(find "$settings" "$XDG_CONFIG_HOME" -type f 2>/dev/null)"

# The wizard: its warning first, then the dialog, whose client area is the panel.
# On a loaded machine a click on the window was once not taken; one that brought nothing is
# made again (a click while the warning is up goes nowhere: the warning is modal).
for tries in 1 2 3; do
    [ "$tries" -eq 1 ] || again "Firmware Upgrade brought no warning: clicked again"
    click "$window" $((65 + 47)) $((405 + 11))
    until_true 7 has_window 'Firmware Upgrader about to start' && break
done
has_window 'Firmware Upgrader about to start' || fail "the hub warning did not appear"
warning="$(named 'Firmware Upgrader about to start')"
until_true 10 focused "$warning" || fail "the hub warning did not take the focus"
xdotool key --clearmodifiers Return
until_true 20 has_window 'Firmware Upgrade' || fail "the wizard did not appear"
wizard="$(named 'Firmware Upgrade')"
shows_fixed "$wizard" 514x491 "the wizard's dialog"

# A start while the wizard is open: the wizard stays in front of the editor's window, and its
# file waits until the wizard has closed (the settings at quit show that it was loaded then).
# above A B: A's top-level window is above B's in the X server's stacking (top-most first).
above() {
    local a b w
    a="$(top_level "$1")"
    b="$(top_level "$2")"
    for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
        [ $((w)) -eq "$a" ] && return 0
        [ $((w)) -eq "$b" ] && return 1
    done
    return 1
}
until_true 20 above "$wizard" "$window" || fail "the wizard is not in front of the editor"
mapping Note 7 30 >"$files/third.lumo"
(cd "$files" && exec timeout 30 "$app" --settings-dir "$settings" third.lumo)
status=$?
[ "$status" -eq 0 ] || fail "a start while the wizard was open ended with status $status"
sleep 1
above "$wizard" "$window" || fail "the editor's window came in front of the open wizard"
has_window 'Firmware Upgrade' || fail "the wizard closed on a hand-over"

# A key goes where the focus is: under load the window manager may still give the focus back to
# the editor that the start before it raised.
until_true 10 focused "$wizard" || fail "the wizard did not take the focus"
xdotool key --clearmodifiers Escape
wizard_gone() { ! has_window 'Firmware Upgrade'; }
until_true 20 wizard_gone || fail "Escape did not close the wizard"

# Another window on top; with a window manager the editor is also minimised.
xmessage -title lumo-cover -geometry +0+0 "on top" &
pids+=($!)
cover_up() { [ -n "$(xdotool search --name '^lumo-cover$' 2>/dev/null)" ]; }
until_true 20 cover_up || fail "no covering window"
wm_state() { xprop -id "$window" WM_STATE 2>/dev/null | sed -n 's/.*window state: \(.*\)/\1/p'; }
if [ "$wm" != none ]; then
    xdotool windowminimize "$window"
    iconic() { [ "$(wm_state)" = Iconic ]; }
    until_true 20 iconic || fail "$wm did not minimise the editor (state '$(wm_state)')"
fi

# A second start hands its file over (named relative to its own folder) and leaves.
(cd "$files/elsewhere" && exec timeout 30 "$app" --settings-dir "$settings" ../second.lumo)
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
kill -0 "$editor" 2>/dev/null || fail "the first editor did not survive the second start"
xwininfo -id "$window" >/dev/null 2>&1 || fail "the window is gone"

# In front: restored, viewable, and above the covering window in the X server's stacking (its
# frame, under a window manager; a manager's own list may lag behind).
viewable() { xwininfo -id "$window" | grep -q 'Map State: IsViewable'; }
on_top() {
    if [ "$wm" != none ]; then
        [ "$(wm_state)" = Normal ] || return 1
        xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q HIDDEN && return 1
    fi
    local mine cover w
    mine="$(top_level "$window")"
    cover="$(top_level "$(xdotool search --name '^lumo-cover$' | head -n 1)")"
    # xwininfo lists the top-most child first
    for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
        [ $((w)) -eq "$mine" ] && return 0
        [ $((w)) -eq "$cover" ] && return 1
    done
    return 1
}
until_true 20 viewable || fail "the editor was not restored"
until_true 20 on_top || fail "the editor did not come to the front (state '$(wm_state)')"
shows_fixed "$window" 864x438 "the editor's window after the hand-over"
nothing_written || fail "settings were written before quitting: $(find "$settings" "$XDG_CONFIG_HOME" -type f 2>/dev/null)"

# Escape quits; the maps of both files are in the settings file, the second one's mode current.
until_true 10 focused "$window" || fail "the editor's window did not take the focus"
xdotool key --clearmodifiers Escape
gone() { ! kill -0 "$editor" 2>/dev/null; }
until_true 20 gone || fail "Escape did not quit"
wait "$editor"
status=$?
[ "$status" -eq 0 ] || fail "the editor ended with status $status"

"$reader" "$settings" >"$scratch/modes.xml" || fail "no maps in the settings file: $(cat "$scratch/modes.xml")"
python3 - "$scratch/modes.xml" <<'EOF' || fail "the settings file does not hold the loaded maps"
import sys
import xml.etree.ElementTree as ET
modes = ET.parse(sys.argv[1]).getroot()
def values(mode):
    m = [e for e in modes.iter('map') if e.get('mode') == mode]
    assert len(m) == 1, "%d maps of %s" % (len(m), mode)
    return [(c.get('chan'), c.get('value')) for c in m[0].iter('control')]
assert modes.get('current') == 'CC', modes.get('current')
assert values('Logic') == [('5', str(100 + i)) for i in range(8)], values('Logic')
assert values('CC') == [('9', str(60 + i)) for i in range(8)], values('CC')
assert values('Note') == [('7', str(30 + i)) for i in range(8)], values('Note')
assert len(list(modes.iter('map'))) == 7
EOF

echo "PASS [$wm] ($retries clicks made again)"
