#!/usr/bin/env bash
# own_display.sh PROGRAM FILTER: each test of PROGRAM that matches the filter, in a process of its
# own, on an X server of its own. Tests that need the X focus cannot share the suite's display:
# any other test's window that shows meanwhile takes the focus from them.
set -u

program="${1:?usage: own_display.sh PROGRAM FILTER}"
filter="${2:?usage: own_display.sh PROGRAM FILTER}"
source "$(dirname "$0")/../../scripts/lib/xserver.sh"

start_xserver || exit 1
trap stop_xserver EXIT

tests="$("$program" --gtest_list_tests --gtest_filter="$filter" | awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }')"
[ -n "$tests" ] || { echo "FAIL: no test of $program matches $filter"; exit 1; }

failed=()
for t in $tests; do
    "$program" --gtest_filter="$t" || failed+=("$t")
done
[ ${#failed[@]} -eq 0 ] || { echo "FAILED: ${failed[*]}"; exit 1; }
