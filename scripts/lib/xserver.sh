# X servers for tests and scripts, sourced. The server picks its own display number
# (-displayfd), so servers started side by side never share one, and nothing talks to a display
# (a window manager, a program) before the server answers.
#
#   start_xserver [XVFB_ARGS...]  starts Xvfb, exports DISPLAY; its pid in XSERVER_PID
#   start_window_manager WM       starts WM (openbox, ...) once the server answers and waits until
#                                 it manages the screen; its pid in WM_PID, its output in WM_LOG
#   stop_xserver                  ends both (safe to call twice, or from an EXIT trap)
#   with_xserver CMD...           runs CMD on a server of its own, returns its status
#   until_true SECONDS CMD...     true as soon as CMD succeeds, false when the time is up
# A function returns non-zero with the reason on stderr when the server or manager does not come.
# Safe under set -eu.

XSERVER_PID=""
WM_PID=""
WM_LOG=""
_xserver_dir=""

# focused WINDOW: the X focus is on that window (a window manager may still be moving it).
focused() {
    xdotool windowfocus "$1" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# The window tests' retries. Every click or key made again because the first changed nothing is
# reported (a RETRY line naming the test's case, from its retry_where) and counted: a finding
# (each loop says what is known of its cause), never a quiet pass.
retries=0
again() {
    retries=$((retries + 1))
    echo "RETRY $(retry_where): $*"
}
# For a failure's report.
retries_so_far() { [ "$retries" -eq 0 ] || echo "clicks or keys made again before: $retries"; }

until_true() {
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

_xserver_answers() { xdpyinfo >/dev/null 2>&1; }
_wm_manages() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
_xserver_alive() { kill -0 "$XSERVER_PID" 2>/dev/null; }
# Nothing more to wait for: the manager manages the screen, or it has ended.
_wm_settled() { _wm_manages || ! kill -0 "$WM_PID" 2>/dev/null; }

start_xserver() {
    local tool
    for tool in Xvfb xdpyinfo; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/test installs it)" >&2; return 1; }
    done
    [ $# -gt 0 ] || set -- -screen 0 1280x1024x24
    _xserver_dir="$(mktemp -d)"
    # The number arrives on the pipe once the server listens; a fifo waits for it without polling.
    mkfifo "$_xserver_dir/fd"
    # -noreset: by default the server resets whenever its last client leaves (each poll below, each
    # xprop of a test), and refuses connections while it does; a window manager or program that
    # connects just then fails to open the display.
    Xvfb -displayfd 3 -nolisten tcp -noreset "$@" 3>"$_xserver_dir/fd" 2>"$_xserver_dir/xvfb.log" &
    XSERVER_PID=$!
    local number=""
    # A server that dies closes the pipe, so the read ends either way; the time limit covers a
    # server that hangs.
    read -r -t 60 number <"$_xserver_dir/fd" || true
    if [ -z "$number" ] || ! _xserver_alive; then
        echo "Xvfb did not start: $(cat "$_xserver_dir/xvfb.log")" >&2
        stop_xserver
        return 1
    fi
    export DISPLAY=":$number"
    if ! until_true 60 _xserver_answers; then
        echo "Xvfb on $DISPLAY does not answer: $(cat "$_xserver_dir/xvfb.log")" >&2
        stop_xserver
        return 1
    fi
}

start_window_manager() {
    local wm="$1"
    command -v "$wm" >/dev/null || { echo "$wm is missing (scripts/test installs it)" >&2; return 1; }
    _xserver_answers || { echo "no X server answers on ${DISPLAY:-(unset)}" >&2; return 1; }
    WM_LOG="$_xserver_dir/wm.log"
    local args=()
    [ "$wm" = openbox ] && args=(--sm-disable)
    "$wm" "${args[@]}" >"$WM_LOG" 2>&1 &
    WM_PID=$!
    until_true 60 _wm_settled || true
    if ! _wm_manages; then
        echo "$wm did not start ($(kill -0 "$WM_PID" 2>/dev/null && echo running || echo ended;)," \
             "the server on $DISPLAY $(_xserver_answers && echo answers || echo "does not answer")): $(cat "$WM_LOG")" >&2
        return 1
    fi
    # The check window above may come before the manager takes new windows: wait until it has
    # framed one of ours (its parent is no longer the root). On a loaded machine a single probe
    # once stayed unframed for the whole minute: a probe not framed within a while gives way to a
    # fresh window, a new chance for a manager that missed the first, and the wait ends as soon as
    # one is framed.
    local deadline=$((SECONDS + 60)) framed=0 probes=0 probe
    while [ "$framed" -eq 0 ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$WM_PID" 2>/dev/null; do
        probes=$((probes + 1))
        xmessage -name lumo-wm-probe -geometry +0+0 probe >>"$_xserver_dir/probe.log" 2>&1 &
        probe=$!
        until_true 10 _wm_framed_probe && framed=1
        kill "$probe" 2>/dev/null || true
        wait "$probe" 2>/dev/null || true
    done
    if [ "$framed" -eq 0 ]; then
        echo "$wm does not frame new windows ($(kill -0 "$WM_PID" 2>/dev/null && echo running || echo ended)," \
             "$probes probe windows): $(cat "$WM_LOG"); probes: $(tr '\n' ' ' <"$_xserver_dir/probe.log")" >&2
        return 1
    fi
}

# Any probe window framed: the one of an earlier probe may still be there, on its way out.
_wm_framed_probe() {
    local w root parent
    root="$(xwininfo -root | awk '/Window id:/ {print $4}')"
    for w in $(xdotool search --classname '^lumo-wm-probe$' 2>/dev/null); do
        parent="$(xwininfo -tree -id "$w" 2>/dev/null | awk '/Parent window id:/ {print $4}')"
        [ -n "$parent" ] && [ $((parent)) -ne $((root)) ] && return 0
    done
    return 1
}

# describe_window_manager: one line on the manager for a test's failure message.
describe_window_manager() {
    [ -n "$WM_PID" ] || return 0
    echo "  window manager: $(kill -0 "$WM_PID" 2>/dev/null && echo running || echo ended); its log: $(tr '\n' ' ' <"$WM_LOG" 2>/dev/null)"
}

stop_window_manager() {
    [ -n "$WM_PID" ] || return 0
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
    WM_PID=""
}

stop_xserver() {
    stop_window_manager
    if [ -n "$XSERVER_PID" ]; then
        kill "$XSERVER_PID" 2>/dev/null || true
        wait "$XSERVER_PID" 2>/dev/null || true
        XSERVER_PID=""
    fi
    [ -z "$_xserver_dir" ] || rm -rf "$_xserver_dir"
    _xserver_dir=""
}

with_xserver() {
    start_xserver || return 1
    local status=0
    "$@" || status=$?
    stop_xserver
    return "$status"
}

# describe_windows [PID]: one line per window of that program (every named window without one),
# for a test's failure message: id, name, size and map state.
describe_windows() {
    local w args=(--all --name '.')
    [ $# -gt 0 ] && args=(--all --pid "$1")
    for w in $(xdotool search "${args[@]}" 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | awk -v id="$w" '
            /^xwininfo: Window id:/ { name = $0; sub(/^[^"]*/, "", name) }
            /Width:/ { wd = $NF } /Height:/ { ht = $NF } /Map State:/ { st = $NF }
            /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
            END { printf "  window %s %s %sx%s at %s,%s %s\n", id, name, wd, ht, x, y, st }'
    done
    echo "  the X focus: $(xdotool getwindowfocus 2>/dev/null || echo none) $(xdotool getwindowfocus getwindowname 2>/dev/null)"
}
