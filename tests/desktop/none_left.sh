#!/usr/bin/env bash
# After the tests that start the program: none left a process of the build's programs running
# (the program, wherever a test built or unpacked it, the picture recorder, the stock window).
#   none_left.sh BUILD_DIR
set -u
BUILD=${1:?usage: none_left.sh BUILD_DIR}
left=''
for process in /proc/[0-9]*; do
    exe=$(readlink "$process/exe" 2>/dev/null) || continue
    case $exe in
    "$BUILD"/*/quoltera | "$BUILD"/*/frame_watch | "$BUILD"/*/stock_window)
        left+=" ${process#/proc/} ($exe: $(tr '\0' ' ' <"$process/cmdline" 2>/dev/null | head -c 200))"
        ;;
    esac
done
[ -z "$left" ] || {
    echo "FAIL: still running after the tests that started them:$left" >&2
    exit 1
}
echo "PASS: no program of $BUILD left running"
