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
    local n
    for n in "${!_unit_pid[@]}"; do unplug "$n"; done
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
