# Shared by the system tests of real windows, sourced after lib.sh.
#   stop_gadget_within SECONDS  ends lumo-gadget, by SIGKILL when SIGTERM has not ended it by then
#                               (said: its units may then stay plugged for the tests after)
stop_gadget_within() {
    [ -n "$gadget_pid" ] || return 0
    kill -TERM "$gadget_pid" 2>/dev/null || true
    if ! until_true "$1" eval '! kill -0 "$gadget_pid" 2>/dev/null'; then
        echo "lumo-gadget did not end $1 s after SIGTERM: killed; $(tail -c 500 "$work/gadget.err")"
        kill -KILL "$gadget_pid" 2>/dev/null || true
    fi
    wait "$gadget_pid" 2>/dev/null || true
    gadget_pid=""
}
#   gentle_click X Y            a click at a point of the screen as a hand makes it: the pointer
#                               there first, a pause, the button down, a pause, up. In the guest,
#                               quick clicks of xdotool were often not taken by the editor.
gentle_click() {
    xdotool mousemove --sync "$1" "$2"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}
