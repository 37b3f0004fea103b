#!/bin/sh
# SPDX-License-Identifier: MIT
# Shows that the emulated machine ends a case that never ends, and that the
# case after it runs as usual: a Windows program under Wine whose standard
# input never ends is given a limit of a few seconds; then a case of the
# black-box tests runs in the same machine.
#
# Usage: check_stuck_case.sh PYTHON VM_PY SESSION WINE TESTS PROGRAM
set -u
python=$1 vm=$2 session=$3 wine=$4 tests=$5 program=$6
limit=10

started=$(date +%s)
"$python" "$vm" exec --session "$session" --timeout "$limit" -- \
    sh -c "sleep 100000 | '$wine' '$program'"
status=$?
took=$(($(date +%s) - started))
# What the program wrote ends without a line end.
echo
if [ "$status" != 124 ]; then
    echo "FAILED: the stuck case ended with status $status, not 124 (ended for running too long)"
    exit 1
fi
if [ "$took" -gt $((limit + 30)) ]; then
    echo "FAILED: the stuck case, limited to $limit s, took $took s to end"
    exit 1
fi
echo "ok: the stuck case was ended after $took s, with status 124"

left=$("$python" "$vm" exec --session "$session" --timeout 60 -- ps -eo args)
case $left in
*pointer-by-value* | *sleep\ 100000*)
    printf 'FAILED: processes of the stuck case still run:\n%s\n' "$left"
    exit 1
    ;;
esac
echo "ok: none of its processes is left"

"$python" "$vm" exec --session "$session" --timeout 100 -- "$tests" \
    --gtest_filter=Typing/AtTerminal.ShowsTheReportAndWaitsForANumber/number
status=$?
if [ "$status" != 0 ]; then
    echo "FAILED: the case after the stuck one ended with status $status"
    exit 1
fi
echo "ok: the case after it passed"
