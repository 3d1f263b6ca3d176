# Shared by the system tests of real windows, sourced after lib.sh; it brings scripts/lib/xserver.sh.
# Its exit handler ends the editor (its pid in $editor) and the X server before lib.sh's own; a
# failure first shows the editor's windows and output and keeps the screen (screen.xwd).
#   stop_gadget_within SECONDS  ends lumo-gadget, by SIGKILL when SIGTERM has not ended it by then
#                               (said: its units may then stay plugged for the tests after)
source "$here/../../scripts/lib/xserver.sh"
for tool in xdotool xwininfo openbox; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
wait_for() { until_true "$1" eval "$2"; }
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

editor=""
_window_cleanup() {
    local status=$?
    # Errors here must not end the handler before lib.sh's own cleanup has run.
    set +e
    echo "$SECONDS s: cleaning up (status $status)"
    if [ "$status" -ne 0 ] && [ -n "$editor" ]; then
        echo "the editor's windows:"; describe_windows "$editor"
        echo "the editor's output: $(tail -c 1000 "$work/editor.out" 2>/dev/null)"
        xwd -root -silent >"$work/screen.xwd" 2>/dev/null || true
    fi
    if [ -n "$editor" ]; then
        kill "$editor" 2>/dev/null || true
        until_true 5 eval '! kill -0 "$editor" 2>/dev/null' || kill -KILL "$editor" 2>/dev/null || true
        wait "$editor" 2>/dev/null || true
    fi
    stop_xserver
    stop_gadget_within 10
    (exit "$status"); _cleanup
}
trap _window_cleanup EXIT
