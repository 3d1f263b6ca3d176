#!/usr/bin/env bash
# The editor's real window under X: its title, its fixed size, one instance at a time, and
# Escape quitting with the settings written. Runs under the xvfb-run of scripts/test.
set -u

app="${1:?usage: real_window_test.sh PATH/TO/kdorn-lumo}"
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display (scripts/test runs this under xvfb-run)"; exit 77; }
for tool in xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/test installs it)"; exit 1; }
done

settings="$(mktemp -d)"
first=""
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null
    rm -rf "$settings"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# A bad option is refused before any window opens.
"$app" --settings-dir "$settings" --no-such-option 2>"$settings/err"
status=$?
[ "$status" -eq 2 ] || fail "a bad option gave exit status $status, not 2"
grep -q 'unknown option' "$settings/err" || fail "no reason given for a bad option: $(cat "$settings/err")"
rm -f "$settings/err"

"$app" --settings-dir "$settings" --virtual-devices &
first=$!

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --pid "$first" --name 'K-Dorn Lumo' 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    kill -0 "$first" 2>/dev/null || fail "the editor ended before showing its window"
    sleep 0.2
done
[ -n "$window" ] || fail "no window appeared"

title="$(xdotool getwindowname "$window")"
[ "$title" = "K-Dorn Lumo V1.03" ] || fail "title is '$title'"

# The size limits arrive with the first paint.
for _ in $(seq 1 25); do
    hints="$(xprop -id "$window" WM_NORMAL_HINTS)"
    min="$(sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")"
    max="$(sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")"
    [ -n "$min" ] && break
    sleep 0.2
done
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the window can be resized: $hints"
[ "$min" = "864 by 438" ] || fail "the window is $min, not 864 by 438"

# A second start hands over and leaves; the first keeps running.
timeout 20 "$app" --settings-dir "$settings"
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
kill -0 "$first" 2>/dev/null || fail "the first editor did not survive the second start"
[ "$(xdotool search --name 'K-Dorn Lumo' 2>/dev/null | wc -l)" -ge 1 ] || fail "the window is gone"
[ "$(xdotool search --pid "$first" --name 'K-Dorn Lumo' | head -n 1)" = "$window" ] || fail "the window changed"
ls "$settings"/KDorn.conf "$settings"/common/KDorn.conf >/dev/null 2>&1 && fail "settings were written before quitting"

# Escape quits and the maps reach the settings file.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$first" 2>/dev/null && fail "Escape did not quit"
wait "$first"
status=$?
first=""
[ "$status" -eq 0 ] || fail "the editor ended with status $status"
ls "$settings"/KDorn.conf "$settings"/common/KDorn.conf 2>/dev/null | grep -q . || fail "no settings file in $settings"

echo "PASS"
