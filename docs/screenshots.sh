#!/usr/bin/env bash
# Takes the README's screenshots from the real window: docs/main-window.png,
# docs/main-window-selected.png (control 3 selected) and docs/firmware-wizard.png (the upgrade
# wizard). Needs xdotool and xwd (x11-apps); starts
# its own X server when there is no display. With SCALE=PERCENT, the same at that scale
# (--scale), into docs/main-window-PERCENT.png and docs/firmware-wizard-PERCENT.png.
#   [SCALE=200] docs/screenshots.sh [PATH/TO/kdorn-lumo]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="${1:-$here/../build/bin/kdorn-lumo}"
scale="${SCALE:-100}"
suffix=""
args=()
if [ "$scale" != 100 ]; then
    suffix="-$scale"
    args=(--scale "$scale")
fi
# px N: N logical pixels as the screen's pixels at this scale.
px() { echo $(($1 * scale / 100)); }

if [ -z "${DISPLAY:-}" ]; then
    source "$here/../scripts/lib/xserver.sh"
    trap stop_xserver EXIT
    start_xserver -screen 0 2560x1600x24
fi

settings="$(mktemp -d)"
"$app" --settings-dir "$settings" --virtual-devices "${args[@]}" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$settings"; [ -z "${XSERVER_PID:-}" ] || stop_xserver' EXIT

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --pid "$pid" --name 'K-Dorn Lumo' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
sleep 1

shot() { xwd -silent -id "$window" | python3 "$here/xwd2png.py" "$1"; }

shot "$here/main-window$suffix.png"

# Control 3: top row, third column; the surface starts 50 pixels down the panel.
xdotool mousemove --window "$window" "$(px $((140 + 2 * 170 + 29)))" "$(px $((118 + 29)))" click 1
sleep 0.5
# Move away so no tooltip or hover covers the buttons.
xdotool mousemove --window "$window" "$(px 850)" "$(px 300)"
sleep 0.5
shot "$here/main-window-selected$suffix.png"

# The upgrade wizard, opened by "Firmware Upgrade" (bottom left) once the hub warning is accepted.
window_named() {
    local w
    for _ in $(seq 1 50); do
        for w in $(xdotool search --pid "$pid" --name '.*' 2>/dev/null); do
            [ "$(xdotool getwindowname "$w")" = "$1" ] && { echo "$w"; return 0; }
        done
        sleep 0.2
    done
    echo "no window \"$1\"" >&2
    return 1
}
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" "$(px $((65 + 47)))" $((HEIGHT - $(px $((33 - 11))))) click 1
warning="$(window_named 'Firmware Upgrader about to start')"
sleep 0.5
xdotool key --window "$warning" Return
wizard="$(window_named 'Firmware Upgrade')"
# The nested dialog paints on the next X event.
xdotool mousemove 5 5
sleep 1
xwd -silent -id "$wizard" | python3 "$here/xwd2png.py" "$here/firmware-wizard$suffix.png"

kill $pid
wait $pid || true
echo "wrote $here/main-window$suffix.png, $here/main-window-selected$suffix.png and $here/firmware-wizard$suffix.png"
