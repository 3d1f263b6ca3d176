#!/usr/bin/env bash
# Takes docs/main-window-openbox.png: the editor as a desktop shows it, with the frame and title
# bar of a real window manager (openbox), on an X server of its own. Needs Xvfb, openbox,
# xdotool and xwd (x11-apps).
#   docs/screenshot-openbox.sh [PATH/TO/kdorn-lumo]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="${1:-$here/../build/bin/kdorn-lumo}"

scratch="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT

Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$scratch/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

"$app" --settings-dir "$scratch/settings" --virtual-devices &
pids+=($!)
window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --all --pid "${pids[2]}" --name '^K-Dorn Lumo' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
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
