#!/usr/bin/env bash
# The editor's language in its real window, bare or under a window manager: German from LANG
# whether or not that locale is generated on the machine, from the settings file and from
# --language; English for --language en, and for an unknown language with one line on stderr.
# The about box (a click on the logo) shows which: "Über K-Dorn Lumo" or "About K-Dorn Lumo".
#   language_window_test.sh PATH/TO/kdorn-lumo none|openbox
set -u

app="$(realpath "${1:?usage: language_window_test.sh KDORN-LUMO WM}")"
wm="${2:?window manager, or none}"
source "$(dirname "$0")/../support/window_test.sh"
need_tools xdotool localedef

version="$("$app" --version)"
main_title="K-Dorn Lumo V${version#kdorn-lumo }"
retry_where() { echo "[$wm]"; }

own_xserver
unset XDG_RUNTIME_DIR LANGUAGE LC_ALL LC_MESSAGES LANG LOCPATH
export XDG_CONFIG_HOME="$scratch/config" HOME="$scratch/home"
mkdir -p "$HOME"
if [ "$wm" != none ]; then
    own_window_manager "$wm"
fi

# A German locale of our own, generated where only this test looks for it.
# Where the machine has a de_DE locale of its own, an empty folder of locales hides it.
mkdir -p "$scratch/locales" "$scratch/no-locales"
localedef -i de_DE -f UTF-8 "$scratch/locales/de_DE.UTF-8" 2>"$scratch/localedef.err" \
    || fail "could not generate de_DE.UTF-8: $(cat "$scratch/localedef.err")"
# locale complains on stderr about a locale it cannot load.
generated() { [ -z "$(env "$@" LANG=de_DE.UTF-8 locale 2>&1 >/dev/null)" ]; }
generated LOCPATH="$scratch/locales" || fail "the generated locale is not taken"
generated LOCPATH="$scratch/no-locales" && fail "de_DE.UTF-8 is found without being generated"


# about_box SETTINGS-DIR ENV... -- ARGS...: the about box's title, when the editor starts so, in $title.
about_box() {
    local settings="$1"; shift
    local envs=() window
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    env "${envs[@]}" "$app" --settings-dir "$settings" "$@" 2>"$editor_err" &
    editor=$!
    until_true 30 has_window "$main_title" || fail "no window (${envs[*]} $*): $(cat "$editor_err")"
    window="$(named "$main_title")"
    # A click on the maker's logo opens it. Of a click made as one burst of motion and press
    # (xdotool's) within about half a second of the window's mapping, the press is now and then
    # lost in the toolkit: the motion arrives, the press reaches no component (seen bare and under
    # openbox, most often under load; with half a second between mapping and click, rarely). The
    # toolkit reads the buttons from the server at times and keeps what it read, so a press
    # already down when it handles the motion before it would change nothing: that fits, it is
    # not shown. A click that brought no box is made again, from a pointer moved anew, and
    # reported.
    for tries in 1 2 3 4 5; do
        if [ "$tries" -gt 1 ]; then
            again "no about box after a click on the logo (${envs[*]} $*): clicked again"
            xdotool mousemove --sync --window "$window" 70 45
        fi
        xdotool mousemove --window "$window" 60 40 click 1
        until_true 5 has_window '(About|Über) K-Dorn Lumo' && break
    done
    has_window '(About|Über) K-Dorn Lumo' \
        || fail "no about box after $tries clicks on the logo (${envs[*]} $*); the pointer: $(xdotool getmouselocation 2>&1)"
    title="$(xdotool getwindowname "$(named '(About|Über) K-Dorn Lumo')" 2>/dev/null)"
    kill "$editor"
    wait "$editor" 2>/dev/null
    editor=""
}

settings="$scratch/settings"
mkdir -p "$settings/common"
expect() { # WHAT EXPECTED-TITLE
    [ "$title" = "$2" ] || fail "$1: the about box is '$title', not '$2' (stderr: $(cat "$editor_err"))"
}

about_box "$settings" LANG=de_DE.UTF-8 LOCPATH="$scratch/no-locales" --
expect "LANG=de_DE.UTF-8, locale not generated" "Über K-Dorn Lumo"
[ -s "$editor_err" ] && fail "German from LANG said: $(cat "$editor_err")"

about_box "$settings" LANG=de_DE.UTF-8 LOCPATH="$scratch/locales" --
expect "LANG=de_DE.UTF-8, locale generated" "Über K-Dorn Lumo"

about_box "$settings" LANG=de_DE.UTF-8 -- --language en
expect "LANG=de_DE.UTF-8 --language en" "About K-Dorn Lumo"

about_box "$settings" LANG=C.UTF-8 -- --language de
expect "LANG=C.UTF-8 --language de" "Über K-Dorn Lumo"

about_box "$settings" LANG=C.UTF-8 -- --language xx
expect "LANG=C.UTF-8 --language xx" "About K-Dorn Lumo"
[ "$(wc -l <"$editor_err")" -eq 1 ] && grep -q 'no language "xx", using English' "$editor_err" \
    || fail "an unknown language was not said in one line: $(cat "$editor_err")"

# The settings file (JUCE's XML property format is read too), in both of its places.
for value in de xx; do
    for f in "$settings/KDorn.conf" "$settings/common/KDorn.conf"; do
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="language" val="%s"/>\n</PROPERTIES>\n' \
            "$value" >"$f"
    done
    want="Über K-Dorn Lumo"
    [ "$value" = xx ] && want="About K-Dorn Lumo"
    about_box "$settings" LANG=C.UTF-8 --
    expect "the setting $value" "$want"
done
grep -q 'no language "xx", using English' "$editor_err" || fail "a bad setting was not said: $(cat "$editor_err")"

echo "PASS [$wm] ($retries clicks made again)"
