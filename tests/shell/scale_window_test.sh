#!/usr/bin/env bash
# The editor's window at the desktop's scale, on an X server of its own, bare or under a window
# manager: its size at 125 %, 150 % and 200 % from each source (the XSETTINGS manager's Xft/DPI,
# the Xft.dpi resource, GNOME's pair of window factor and Xft/DPI, the scale kept in the settings,
# --scale), a desktop change while running that waits for the next start, and the 200 %
# screenshot against the 100 % one: close to it once scaled down by two, yet drawn anew, not
# enlarged (text, surface and pictures sharp).
#   scale_window_test.sh PATH/TO/kdorn-lumo PATH/TO/lumo_settings_reader none|openbox|fluxbox|icewm
set -u

app="$(realpath "${1:?usage: scale_window_test.sh KDORN-LUMO SETTINGS-READER WM}")"
reader="$(realpath "${2:?settings reader}")"
wm="${3:?window manager, or none}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/window_test.sh"
need_tools xdotool xprop xwininfo xmessage xsettingsd dump_xsettings xrdb xwd python3

xsettings_pid=""
on_cleanup() { [ -n "$xsettings_pid" ] && kill "$xsettings_pid" 2>/dev/null; }
case_name=""
retry_where() { echo "[$wm${case_name:+, $case_name}]"; }

# A screen large enough for the window at 200 % (1728 x 876) with room around it.
own_xserver -screen 0 2560x1600x24
unset XDG_RUNTIME_DIR
export XDG_CONFIG_HOME="$scratch/config" HOME="$scratch/home"
mkdir -p "$HOME"
if [ "$wm" != none ]; then
    own_window_manager "$wm"
fi

# The desktop's side: an XSETTINGS manager serving the lines given (none: no manager), and the
# resource database holding the lines given (none: no resources).
serve_xsettings() {
    if [ -n "$xsettings_pid" ]; then
        kill "$xsettings_pid" 2>/dev/null
        wait "$xsettings_pid" 2>/dev/null
        xsettings_pid=""
    fi
    no_manager() { ! dump_xsettings >/dev/null 2>&1; }
    until_true 20 no_manager || fail "the last XSETTINGS manager did not go"
    [ $# -eq 0 ] && return 0
    printf '%s\n' "$@" >"$scratch/xsettingsd.conf"
    xsettingsd -c "$scratch/xsettingsd.conf" >"$scratch/xsettingsd.log" 2>&1 &
    xsettings_pid=$!
    serving() { dump_xsettings 2>/dev/null | grep -q "^${1%% *} "; }
    until_true 20 serving "$1" || fail "xsettingsd does not serve '$1': $(cat "$scratch/xsettingsd.log")"
}
set_resources() {
    xprop -root -remove RESOURCE_MANAGER 2>/dev/null
    [ $# -eq 0 ] && return 0
    printf '%s\n' "$@" | xrdb -nocpp -merge || fail "xrdb did not take $*"
}

settings="$scratch/settings"
# start ARGS...: the editor with its own settings folder; its window in $window.
start() {
    "$app" --settings-dir "$settings" "$@" 2>"$editor_err" &
    editor=$!
    window=""
    until_true 30 editor_shown || fail "no window appeared"
}
# shows SIZE: the client area settles at SIZE (a window manager may map it first at another).
shows() {
    at() { [ "$(client_size "$window")" = "$1" ]; }
    until_true 15 at "$1" || fail "the window is $(client_size "$window"), not $1"
}
# The place the editor writes with its size limits.
hint_place() { hints "$window" | sed -n "s/.*user specified location: \(.*\)/\1/p"; }
# shot FILE: a screenshot of the window once it is drawn (a window just sized may not be yet).
shot() {
    drawn() { xwd -silent -id "$window" >"$1" 2>/dev/null && python3 "$here/compare_scaled.py" --drawn "$1"; }
    until_true 15 drawn "$1" || fail "no screenshot of a drawn window"
}
quit() {
    gone() { ! kill -0 "$editor" 2>/dev/null; }
    # A key pressed as a window has just been mapped may reach it before it takes the focus;
    # one that changed nothing is pressed again.
    local tries
    for tries in 1 2 3 4; do
        [ "$tries" -eq 1 ] || again "Escape did not quit: pressed again"
        xdotool windowfocus "$window" 2>/dev/null
        xdotool key --clearmodifiers Escape
        until_true 8 gone && break
    done
    if ! gone; then
        kill "$editor" 2>/dev/null
        fail "Escape did not quit"
    fi
    wait "$editor"
    local status=$?
    [ "$status" -eq 0 ] || fail "the editor ended with status $status"
    editor=""
}

# The logical size is 864 x 438; at 125 % the height's half pixel rounds to even (547.5 -> 548).
declare -A size=([100]=864x438 [125]=1080x548 [150]=1296x657 [175]=1512x766 [200]=1728x876)

# run_case NAME PERCENT: with the desktop and settings as set up, a start shows the window at
# PERCENT; it quits cleanly.
run_case() {
    case_name="$1"
    start "${extra_args[@]}"
    shows "${size[$2]}"
    [ -s "$editor_err" ] && fail "the editor complained: $(cat "$editor_err")"
    quit
    case_name=""
}

reset_desktop() {
    serve_xsettings
    set_resources
    rm -rf "$settings"
    extra_args=()
}

extra_args=()
for percent in 125 150 200; do
    dpi=$((96 * percent / 100))

    reset_desktop
    serve_xsettings "Xft/DPI $((dpi * 1024))"
    run_case "Xft/DPI $dpi" "$percent"

    reset_desktop
    set_resources "Xft.antialias: 1" "Xft.dpi: $dpi"
    run_case "Xft.dpi $dpi" "$percent"

    # GNOME publishes its whole window factor and a DPI that already includes it.
    reset_desktop
    serve_xsettings "Gdk/WindowScalingFactor $((percent >= 200 ? 2 : 1))" "Xft/DPI $((dpi * 1024))"
    run_case "GNOME's pair at $percent %" "$percent"

    reset_desktop
    "$reader" "$settings" scale "$percent" || fail "could not store the scale"
    run_case "the setting $percent" "$percent"

    # --scale wins over the desktop and the setting, for this run only.
    reset_desktop
    serve_xsettings "Xft/DPI $((144 * 1024))"
    "$reader" "$settings" scale 175 || fail "could not store the scale"
    extra_args=(--scale "$percent")
    run_case "--scale $percent" "$percent"
    [ "$("$reader" "$settings" scale)" = 175 ] || fail "--scale $percent changed the kept scale to $("$reader" "$settings" scale)"
done

# Xft/DPI comes before the resource; the resource before JUCE's own reading; nothing at all is 100 %.
reset_desktop
serve_xsettings "Xft/DPI $((144 * 1024))"
set_resources "Xft.dpi: 192"
run_case "Xft/DPI over Xft.dpi" 150
reset_desktop
serve_xsettings "Xft/DPI -1" "Gdk/WindowScalingFactor 1"
set_resources "Xft.dpi: 120"
run_case "Xft.dpi where Xft/DPI is unset" 125
reset_desktop
run_case "no scale anywhere" 100

# A bad --scale: one line on stderr, and the start goes on at the desktop's scale.
reset_desktop
set_resources "Xft.dpi: 144"
start --scale 1000
shows "${size[150]}"
[ "$(wc -l <"$editor_err")" -eq 1 ] && grep -q -- '--scale "1000"' "$editor_err" \
    || fail "a bad --scale was not reported in one line: $(cat "$editor_err")"
quit

# A change of the desktop's scale while the editor runs applies at its next start: the window
# keeps its size, its limits and its look through the change and a move (a move makes the editor
# hold its scale; JUCE's whole factor 2 times 0.75 must still give 657 rows, not 2 x 328).
reset_desktop
serve_xsettings "Gdk/WindowScalingFactor 1" "Xft/DPI $((144 * 1024))"
case_name="desktop change while running"
xdotool mousemove 5 5
start
shows_fixed "$window" "${size[150]}" "the window"
shot "$scratch/before.xwd"
# The change comes to an idle window, as a user's would: JUCE lets go of an idle window's image
# after 3 s, and its next paint then places the window anew.
sleep 4
# The manager changes its settings in place, as a desktop does: the editor is told at once.
printf '%s\n' "Gdk/WindowScalingFactor 2" "Xft/DPI $((192 * 1024))" >"$scratch/xsettingsd.conf"
kill -HUP "$xsettings_pid"
changed() { dump_xsettings 2>/dev/null | grep -q "^Xft/DPI $((192 * 1024))"; }
until_true 20 changed || fail "xsettingsd did not take the new settings: $(cat "$scratch/xsettingsd.log")"
# Another window over it and gone again: the editor draws the part it uncovers, and stays where it
# is (it once went to twice its place, 1263,922 for 632,471, or crept up by its title bar).
place_unmoved="$(origin "$window")"
read -r x y <<<"$place_unmoved"
xmessage -name lumo-cover -geometry 300x200+$((x + 50))+$((y + 50)) cover >/dev/null 2>&1 &
cover=$!
cover_shown() {
    local w
    w="$(xdotool search --classname '^lumo-cover$' 2>/dev/null | head -n 1)"
    [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'
}
until_true 20 cover_shown || fail "the covering window did not appear"
frame="$(top_level "$(xdotool search --classname '^lumo-cover$' 2>/dev/null | head -n 1)")"
kill "$cover"
wait "$cover" 2>/dev/null
# A window manager takes its frame away once it has heard that the window has gone, which on a
# loaded machine takes a while; until then the frame covers the editor, which has nothing to draw
# there yet. (Beside a dozen other runs, about 1 in 150 still found the uncovered part undrawn
# after this, the window's last pixels on it: not explained yet.)
frame_gone() { ! xwininfo -id "$frame" 2>/dev/null | grep -q 'Map State: IsViewable'; }
until_true 60 frame_gone || fail "the covering window's frame stayed on screen"
redrawn() {
    xwd -silent -id "$window" >"$scratch/uncovered.xwd" 2>/dev/null \
        && python3 "$here/compare_scaled.py" --same "$scratch/before.xwd" "$scratch/uncovered.xwd" >/dev/null
}
until_true 15 redrawn && [ "$(origin "$window")" = "$place_unmoved" ] \
    || fail "uncovered after the change, the window is at $(origin "$window") (was at $place_unmoved), its limits at $(hint_place), and $(redrawn && echo looks || echo "does not look") as before"
# The editor has handled the move once it writes the window's limits at the new place.
place_before="$(hint_place)"
xdotool windowmove "$window" 300 200
moved() { [ -n "$(hint_place)" ] && [ "$(hint_place)" != "$place_before" ]; }
until_true 15 moved || fail "the editor did not take the move: its limits stay at $place_before"
# Where it was moved it stays, and the limits say so: once the editor re-centred it at half its
# size and grew it from the corner (623,362 for 300,200 under openbox). A manager's frame puts the
# client below its title. The margins are a frame's size: the window once crept by its frame after
# the change, before the keeper kept JUCE's image; since, it ends at 301,220 under openbox and
# 300,200 bare in every run seen, under load too.
stays() {
    local x y hx hy
    read -r x y <<<"$(origin "$window")"
    IFS=', ' read -r hx hy <<<"$(hint_place)"
    [ "$x" -ge 280 ] && [ "$x" -le 320 ] && [ "$y" -ge 170 ] && [ "$y" -le 250 ] \
        && [ "${hx:-9999}" -ge $((x - 25)) ] && [ "${hx:-9999}" -le $((x + 25)) ] \
        && [ "${hy:-9999}" -ge $((y - 25)) ] && [ "${hy:-9999}" -le $((y + 25)) ]
}
until_true 15 stays || fail "the moved window is at $(origin "$window"), its limits at $(hint_place), not where it was moved"
shows_fixed "$window" "${size[150]}" "the window"
shot "$scratch/after.xwd"
stays || fail "the moved window went on to $(origin "$window"), its limits to $(hint_place)"
python3 "$here/compare_scaled.py" --same "$scratch/before.xwd" "$scratch/after.xwd" \
    || fail "the window does not look as before the desktop's change"
quit
start
shows "${size[200]}"
quit
case_name=""

# "Scale" in the command menu (its last entry) applies at once and is kept. Without a window
# manager nothing has the focus and JUCE closes a menu of a process in the background.
if [ "$wm" != none ]; then
    reset_desktop
    case_name="the menu's 150%"
    start
    # The menu and its submenu are windows of their own; JUCE gives them the keys pressed on the
    # editor's window from the moment they are shown.
    shown_windows() { xdotool search --all --onlyvisible --pid "$editor" 2>/dev/null | wc -l; }
    more_shown() { [ "$(shown_windows)" -gt "$1" ]; }
    shows "${size[100]}"
    before="$(shown_windows)"
    read -r x y < <(origin "$window")
    # A right click made as one burst of motion and press is now and then lost under load (the
    # language test says what is known of it): one that opened no menu is made again.
    for tries in 1 2 3; do
        [ "$tries" -eq 1 ] || again "the right click opened no menu: clicked again"
        xdotool mousemove $((x + 20)) $((y + 200)) sleep 0.2 click 3
        until_true 10 more_shown "$before" && break
    done
    more_shown "$before" || fail "the right click opened no menu"
    # Up to the last entry, into it (Automatic), down to 150%.
    xdotool key Up Right
    until_true 10 more_shown $((before + 1)) || fail "Up, Right opened no submenu"
    xdotool key Down Down Down Return
    shows "${size[150]}"
    quit
    [ "$("$reader" "$settings" scale)" = 150 ] || fail "the menu's choice was not kept"
    case_name=""
fi

# The 200 % screenshot against the 100 % one. The pointer is kept off the window (no hover
# bubble), and the window is on top of a plain screen.
reset_desktop
xdotool mousemove 5 5
start
shows "${size[100]}"
shot "$scratch/100.xwd"
quit
start --scale 200
shows "${size[200]}"
shot "$scratch/200.xwd"
quit
python3 "$here/compare_scaled.py" "$scratch/100.xwd" "$scratch/200.xwd" || fail "the 200 % window is not the 100 % one drawn anew"

echo "PASS [$wm] ($retries keys pressed again)"
