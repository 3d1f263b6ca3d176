# Shared by the system tests, sourced. They run in scripts/test --system's guest, on the real
# kernel MIDI stack: units are USB MIDI gadgets behind the guest's own snd-usb-audio, and every
# check is made at the device's side, on what the unit received.
#
#   plug NAME PRODUCT   plugs a USB MIDI device whose product is PRODUCT; its log in $work/NAME.log
#   unplug NAME         pulls it out
#   received NAME       the bytes the unit received so far, space-separated hex, one line
#   fail TEXT           says why and ends the test
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -d /sys/class/udc ] && ls /sys/class/udc | grep -q dummy_udc ||
    fail "no dummy_hcd here: the system tests run in the guest of scripts/test --system"

work="$(mktemp -d)"
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
declare -A _unit_pid=()
_cleanup() {
    local status=$? n
    for n in "${!_unit_pid[@]}"; do unplug "$n"; done
    gadget_stop
    [ "$status" -eq 0 ] || keep_artifacts
    rm -rf "$work"
}
trap _cleanup EXIT

plug() {
    local name="$1" product="$2"
    : >"$work/$name.log"
    python3 "$here/usb_midi_device.py" --name "$name" --product "$product" --log "$work/$name.log" \
        >"$work/$name.ready" 2>"$work/$name.err" &
    _unit_pid[$name]=$!
    local i
    for i in $(seq 300); do
        grep -q '^ready' "$work/$name.ready" && return 0
        kill -0 "${_unit_pid[$name]}" 2>/dev/null || break
        sleep 0.1
    done
    fail "unit $name did not plug in: $(cat "$work/$name.err")"
}

unplug() {
    local pid="${_unit_pid[$1]:-}"
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset "_unit_pid[$1]"
}

received() { cut -d' ' -f2- "$work/$1.log" | tr '\n' ' ' | sed 's/ *$//'; }

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() { [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"; }

# The emulated units of src/devices as USB gadgets (lumo-gadget), logging to $work/gadget.log.
#   gadget ARGS...      starts it; waits until every unit has plugged in as it should
#   gadget_stop         unplugs them all
#   logged PATTERN [S]  waits up to S seconds (default 20) for a line of the log matching PATTERN
gadget_pid=""
gadget() {
    : >"$work/gadget.log"
    "$bin/lumo-gadget" --log "$work/gadget.log" --image-dir "$work/images" "$@" 2>"$work/gadget.err" &
    gadget_pid=$!
}
gadget_stop() {
    [ -n "$gadget_pid" ] || return 0
    kill -TERM "$gadget_pid" 2>/dev/null || true
    wait "$gadget_pid" 2>/dev/null || true
    gadget_pid=""
}
#   logged_after N PATTERN [S]  the same, in the lines after the first N
logged() { logged_after 0 "$@"; }
logged_after() {
    local from="$1"; shift
    local deadline=$((SECONDS + ${2:-20}))
    # grep -q leaves at the first match, and tail's broken pipe must not count under pipefail.
    until { tail -n +"$((from + 1))" "$work/gadget.log" || true; } | grep -qE "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "not in the unit's log after ${2:-20} s: $1
$(tail -20 "$work/gadget.log") $(cat "$work/gadget.err")"
        sleep 0.1
    done
}
# Keeps the test's files where the host finds them (the guest's out share) when it fails.
keep_artifacts() {
    [ -n "${LUMO_SYSTEM_ARTIFACTS:-}" ] || return 0
    local to="$LUMO_SYSTEM_ARTIFACTS/$(basename "$0" .sh)"
    mkdir -p "$to" && cp -r "$work"/. "$to"/ 2>/dev/null || true
}
