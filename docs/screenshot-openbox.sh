#!/usr/bin/env bash
# Takes docs/main-window-openbox.png: the editor as a desktop shows it, with the frame and title
# bar of a real window manager (openbox), on an X server of its own. Needs Xvfb, openbox,
# xdotool and xwd (x11-apps).
#   docs/screenshot-openbox.sh [PATH/TO/kdorn-lumo]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="${1:-$here/../build/bin/kdorn-lumo}"

source "$here/../scripts/lib/xserver.sh"

scratch="$(mktemp -d)"
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; stop_xserver; rm -rf "$scratch"' EXIT

start_xserver -screen 0 1024x640x24
start_window_manager openbox

"$app" --settings-dir "$scratch/settings" --virtual-devices &
app_pid=$!
window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --all --pid "$app_pid" --name '^K-Dorn Lumo' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
sleep 2
# The frame: the window's ancestor just below the root.
root="$(xwininfo -root | awk '/Window id:/ {print $4}')"
frame="$window"
while parent="$(xwininfo -tree -id "$frame" | awk '/Parent window id:/ {print $4}')" && [ $((parent)) -ne $((root)) ]; do
    frame="$parent"
done
xwd -silent -id "$frame" | python3 "$here/xwd2png.py" "$here/main-window-openbox.png"
echo "wrote $here/main-window-openbox.png"
