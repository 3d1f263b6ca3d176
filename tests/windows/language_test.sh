#!/usr/bin/env bash
# The program under Wine takes the user's interface language as the system's: German with a
# German user (its locale generated here, where only this test looks for it), English otherwise.
#   language_test.sh PATH/TO/windows_tests.exe
set -uo pipefail
tests="${1:?usage: language_test.sh PATH/TO/windows_tests.exe}"
command -v localedef >/dev/null || { echo "FAIL: localedef is missing"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" 2>"$work/localedef.err" \
    || { echo "FAIL: could not generate de_DE.UTF-8: $(cat "$work/localedef.err")"; exit 1; }

status=0
for pair in "de_DE.UTF-8 de" "C.UTF-8 en"; do
    set -- $pair
    echo "LANG=$1: expecting \"$2\""
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$1" LOCPATH="$work" LUMO_EXPECTED_LANGUAGE="$2" \
        wine "$tests" --gtest_also_run_disabled_tests --gtest_filter='LanguageOnWindows.DISABLED_*' || status=1
done
exit $status
