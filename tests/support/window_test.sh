# What the real-window tests share, sourced by each (after it sets what it needs): the X server
# and window manager of scripts/lib/xserver.sh with its waits, a scratch folder removed at the
# end, the failure report, and the editor's windows, clicks and keys.
#
# A test names its case for reports in retry_where (xserver.sh's retries use it too), keeps the
# editor's process id in $editor and its main window in $window, and may add on_cleanup for what
# else it started.
#   need_tools TOOL...        fails the test unless every tool is there
#   own_xserver [XVFB_ARGS]   an X server of the test's own (its clicks and keys meet no other
#                             test's windows); own_window_manager WM starts a manager on it
#   fail MESSAGE              the report (the case, retries, the editor's windows) and exit 1
#   wait_for SECONDS 'CONDITION'   until_true over a shell condition, evaluated afresh each time

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xserver.sh"

scratch="$(mktemp -d)"
editor=""
window=""

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/test installs it)"; exit 1; }
    done
}

cleanup() {
    [ -n "$editor" ] && kill "$editor" 2>/dev/null
    if declare -F on_cleanup >/dev/null; then on_cleanup; fi
    stop_xserver
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

retry_where() { echo "[test]"; }

# The editor's stderr, when the test keeps it there, is part of a failure's report.
editor_err="$scratch/editor.err"

fail() {
    echo "FAIL $(retry_where): $*"
    retries_so_far
    [ -n "$editor" ] && echo "the editor's windows:" && describe_windows "$editor"
    [ -s "$editor_err" ] && echo "the editor said: $(cat "$editor_err")"
    describe_window_manager
    exit 1
}

own_xserver() {
    start_xserver "$@" 2>"$scratch/x.err" || fail "$(cat "$scratch/x.err")"
}

own_window_manager() {
    start_window_manager "$1" 2>"$scratch/x.err" || fail "$(cat "$scratch/x.err")"
}

wait_for() { until_true "$1" eval "$2"; }

# The editor's main window once shown. Its pid and its title both, not either (xdotool's
# default): a tooltip of the editor, shown where the pointer rests, is one of its windows too;
# and shown, not only made: the editor makes its window again before it shows it (a native title
# bar, a fixed size), and the first one is gone by the time it is read.
main_window() { xdotool search --all --onlyvisible --pid "$editor" --name '^K-Dorn Lumo V' 2>/dev/null | head -n 1; }

# editor_shown: true once the editor shows its main window, then in $window; fails the test
# when the editor has ended.
editor_shown() {
    kill -0 "$editor" 2>/dev/null || fail "the editor ended"
    window="$(main_window)"
    [ -n "$window" ]
}

# find_window NAME: the newest shown window whose name matches, of any program.
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1; }

# named TITLE: the editor's shown window of exactly that title (a pattern).
named() { xdotool search --all --onlyvisible --pid "$editor" --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(named "$1")" ]; }

# The client area's absolute position; under a reparenting manager xwininfo still gives the
# client's (xdotool's geometry counts the frame twice).
origin() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'; }

# click WINDOW X Y: a click at a point of the window's client area.
click() {
    local ox oy
    read -r ox oy < <(origin "$1")
    xdotool mousemove --sync $(( ox + $2 )) $(( oy + $3 )) click 1
}

# keys_to WINDOW KEY...: the keys, once the window has the X focus.
keys_to() {
    local target="$1"; shift
    wait_for 10 'focused "$target"' || fail "window $target does not take the focus"
    xdotool key --clearmodifiers "$@"
}
keys() { keys_to "$window" "$@"; }

# top_level WINDOW: the window's child of the root (under a window manager, its frame), as a
# number.
top_level() {
    local w="$1" parent root
    root="$(xwininfo -root | awk '/Window id:/ {print $4}')"
    # A window gone meanwhile ends the walk (its parent reads as nothing, not as the root).
    while parent="$(xwininfo -tree -id "$w" 2>/dev/null | awk '/Parent window id:/ {print $4}')" && [ -n "$parent" ] \
        && [ $((parent)) -ne $((root)) ]; do
        w="$parent"
    done
    echo $((w))
}

# The client area's size, its size limits (WM_NORMAL_HINTS) and whether both are fixed at SIZE.
client_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
hints() { xprop -id "$1" WM_NORMAL_HINTS; }
hint() { hints "$1" | sed -n "s/.*$2 size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p"; }
fixed_at() { [ "$(client_size "$1")" = "$2" ] && [ "$(hint "$1" minimum)" = "$2" ] && [ "$(hint "$1" maximum)" = "$2" ]; }
# shows_fixed WINDOW SIZE WHAT: the client area and both limits settle at SIZE (a window manager
# may map it first at another).
shows_fixed() {
    until_true 15 fixed_at "$1" "$2" \
        || fail "$3 is $(client_size "$1"), limits min $(hint "$1" minimum) max $(hint "$1" maximum), not fixed at $2: $(hints "$1")"
}

# The messages the editor sent, in the trace file $trace.
sent_count() { if [ -f "$trace" ]; then awk '/ OUT /{n++} END{print n+0}' "$trace"; else echo 0; fi; }

# close_box TITLE: Return to a message box until it is gone, and with it its window (whose end
# moves the X focus, which must be over before the next click or key decides where it goes).
# Return again while one is open: on a loaded machine the focus can move between the check and
# the key (the box is asynchronous), and the key then misses it.
close_box() {
    local title="$1" box tries
    wait_for 10 '[ -n "$(find_window "$title")" ]' || fail "no \"$title\" box"
    for tries in 1 2 3 4 5; do
        box="$(find_window "$title")"
        [ -n "$box" ] || break
        [ "$tries" -eq 1 ] || again "the \"$title\" box stayed after Return: Return again"
        wait_for 10 'focused "$box"' && xdotool key --clearmodifiers Return
        wait_for 4 '[ -z "$(xdotool search --name "$title" 2>/dev/null)" ]' && break
    done
    wait_for 10 '[ -z "$(xdotool search --name "$title" 2>/dev/null)" ]' || fail "the \"$title\" box stays open"
}
