#!/usr/bin/env bash
# Takes the README's Windows screenshots under Wine: docs/windows-main-window.png and
# docs/windows-firmware-wizard.png, from build-windows/bin/kdorn-lumo.exe (scripts/package
# --windows builds it). Starts its own X server and Wine session (scripts/lib/windows.sh); needs
# xdotool and xwd (x11-apps).
#   docs/windows-screenshots.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../scripts/lib/common.sh"
source "$here/../scripts/lib/windows.sh"
app="$WIN_BUILD_DIR/bin/kdorn-lumo.exe"
[ -f "$app" ] || { echo "no $app: run scripts/package --windows" >&2; exit 1; }

windows_session_start
settings="$(mktemp -d)"
wine "$app" --settings-dir "Z:$settings" --virtual-devices >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; windows_session_stop; rm -rf "$settings"' EXIT

window_named() {
    local w
    for _ in $(seq 1 150); do
        w="$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)" && [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.2
    done
    echo "no window \"$1\"" >&2
    return 1
}
shot() { xwd -silent -id "$1" | python3 "$here/xwd2png.py" "$2"; }

version="$(sed -n 's/^project(KDornLumo VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")"
window="$(window_named "K-Dorn Lumo V$version")"
sleep 2
shot "$window" "$here/windows-main-window.png"

# "Firmware Upgrade" (bottom left), then the hub warning's "OK" (no window manager gives it the
# keyboard focus, so it is clicked).
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((65 + 47)) $((HEIGHT - 33 + 11)) click 1
warning="$(window_named 'Firmware Upgrader about to start')"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$warning")"
xdotool mousemove --window "$warning" $((WIDTH / 2 - 52)) $((HEIGHT - 44)) click 1
wizard="$(window_named 'Firmware Upgrade')"
xdotool mousemove 5 5
sleep 2
shot "$wizard" "$here/windows-firmware-wizard.png"
echo "wrote $here/windows-main-window.png and $here/windows-firmware-wizard.png"
