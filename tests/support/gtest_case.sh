#!/bin/sh
# One GoogleTest case's result as the run of all its program's cases recorded it
# (gtest_batch.py): prints what the case printed and ends as it did, 0 passed, 1 failed, 77
# skipped.
#   gtest_case.sh RESULT_FILE
if [ ! -f "$1" ]; then
    echo "no result in $1: the run of this program's cases did not reach this case" >&2
    exit 1
fi
{
    read -r verdict
    cat
} <"$1"
case $verdict in
passed) exit 0 ;;
skipped) exit 77 ;;
*) exit 1 ;;
esac
