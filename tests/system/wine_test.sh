#!/usr/bin/env bash
# Windows' lumo.exe under Wine on the real stack, over WinMM, judged at the unit: ports lists the
# unit as WinMM names it ("K-Dorn - K-Dorn MIDI 1"), send brings it the bytes exact, and the whole
# flash writes the image and brings the unit back. Wine 8.0 often dies with SIGSEGV (status 139)
# as a process exits, after its output is complete (its ALSA MIDI thread): that passes only with
# the output complete and the unit's side right, and is said; any other failure fails.
# Usage: wine_test.sh BIN_DIR WINDOWS_BIN_DIR WINE_PREFIX
# Not yet in the suite: in the guest, lumo.exe ports ends with status 1 and no output, Wine
# reporting "virtual_setup_exception stack overflow" in its process 0024, with a prefix made on the
# host or a fresh one made in the guest alike (on the host the same command works); its cause is
# not yet found. It needs the Windows build and a prefix (WINEPREFIX=DIR wine wineboot -i).
source "$(dirname "$0")/lib.sh"
source "$here/../../scripts/lib/xserver.sh"
bin="$1" winbin="$2" prefix="$3"
cd "$work"
[ -f "$winbin/lumo.exe" ] || fail "no $winbin/lumo.exe: build the Windows programs first (scripts/test --windows --build-only)"
[ -f "$prefix/system.reg" ] || fail "no Wine prefix at $prefix (scripts/test --system makes it on the host)"
command -v wine >/dev/null || fail "wine is missing"

_wine_cleanup() {
    local status=$?
    # Errors here must not end the handler before lib.sh's own cleanup has run.
    set +e
    wineserver -k >/dev/null 2>&1 || true
    stop_xserver
    (exit "$status"); _cleanup
}
trap _wine_cleanup EXIT

# The prefix made on the host, a copy of the guest's own to write in.
cp -a "$prefix" wineprefix
# As the Windows suite runs Wine: no prompts to install Mono or Gecko.
export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDEBUG=err+all WINEDLLOVERRIDES="mscoree,mshtml="
# JUCE's message queue is a window, even in a console program.
start_xserver 2>x.err || fail "$(cat x.err)"
wineserver -p

# wine_run NAME CHECK ARGS...: lumo.exe ARGS, its output in NAME.out and NAME.err; CHECK (a shell
# condition) tells whether the output is complete.
wine_run() {
    local name="$1" check="$2" status=0 started=$SECONDS; shift 2
    wine "$winbin/lumo.exe" "$@" >"$name.out" 2>"$name.err" || status=$?
    echo "figure: lumo.exe $1 under Wine, $((SECONDS - started)) s (guest)"
    case "$status" in
        0) ;;
        139) eval "$check" || fail "lumo.exe $* died (status 139) before its output was complete: $(tail -c 400 "$name.out") $(tail -c 400 "$name.err")"
             echo "lumo.exe $1: Wine's SIGSEGV at exit (status 139), after complete output" ;;
        *) fail "lumo.exe $* failed (status $status): $(tail -c 400 "$name.out") $(tail -c 400 "$name.err")" ;;
    esac
    eval "$check" || fail "lumo.exe $*: incomplete output: $(tail -c 400 "$name.out") $(tail -c 400 "$name.err")"
}

gadget
logged 'unit 1: plugged in as "K-Dorn": USB device'

wine_run ports "grep -qP '^IN\tK-Dorn - K-Dorn MIDI 1\t81\tK-Dorn\r?$' ports.out" ports
tr -d '\r' <ports.out
grep -qP '^OUT\tK-Dorn - K-Dorn MIDI 1\teditor\t81\tK-Dorn\r?$' ports.out || fail "the unit's output is not listed as the K-Dorn: $(cat ports.out)"

wine_run send "logged 'unit 1: received F0 ' 5" send --mode Logic --port "K-Dorn - K-Dorn MIDI 1"
expect_eq "one mode, at the unit" "$("$bin/lumo" message --mode Logic)" "$(grep 'unit 1: received F0 ' gadget.log | tail -n 1 | sed 's/.*received //')"

head -c 63487 /dev/urandom >k_dorn_63487.bin
wine_run flash "grep -q 'Your firmware has been upgraded!' flash.out && grep -q 'K-Dorn is back on \"K-Dorn - K-Dorn MIDI 1\"' flash.out" \
    firmware flash k_dorn_63487.bin --port "K-Dorn - K-Dorn MIDI 1"
logged 'unit 1: plugged in as "K-Dorn": USB device.*' 10
order="$(grep -oE 'upgrade-mode request|unplugged|plugged in as "[^"]*"|connected|erased|block 123 written|reset: [a-z]+' gadget.log | uniq | tr '\n' '|')"
expect_eq "the unit's way" 'plugged in as "K-Dorn"|upgrade-mode request|unplugged|plugged in as "Zelko firmware upgrade"|connected|erased|block 123 written|reset: flash|unplugged|plugged in as "K-Dorn"|' "$order"
cmp -n 63487 k_dorn_63487.bin images/unit1.bin || fail "the unit's flash is not the image"
echo PASS
