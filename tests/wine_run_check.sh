#!/bin/sh
# scripts/wine-run against programs that it can and cannot run:
# - a made-up 32-bit (x86) PE program: refused with its message and status 126, nothing run;
# - PROGRAM, orincc.exe of the tree under test: a 32-bit one is refused the same way, a 64-bit
#   one runs (orincc without arguments shows its usage block and ends with 0), and a copy of it
#   alone in a folder, without orinlink.dll, fails with Wine's status 53 and the DLL named.
#   wine_run_check.sh WINE_RUN PROGRAM
set -u
wine_run=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect_refusal FILE: status 126 and the one line that names the file as a 32-bit program.
expect_refusal() {
    status=0
    "$wine_run" "$1" > "$work/out" 2> "$work/err" || status=$?
    [ "$status" -eq 126 ] || fail "$1: status $status, expected 126"
    [ ! -s "$work/out" ] || fail "$1: wrote to standard output: $(cat "$work/out")"
    grep -q "^wine-run: $1 is a 32-bit (x86) Windows program; this Wine .* runs 64-bit (x86-64) programs only\$" \
        "$work/err" || fail "$1: unexpected message: $(cat "$work/err")"
}

# The smallest header that names a PE program for x86: "MZ", the PE header's offset (64) at
# byte 60, then "PE\0\0" and the machine type 0x014c.
made_up="$work/x86.exe"
{
    printf 'MZ'
    head -c 58 /dev/zero
    printf '\100\000\000\000'
    printf 'PE\000\000\114\001'
    head -c 64 /dev/zero
} > "$made_up"
expect_refusal "$made_up"

machine=$(od -A n -t x2 -j "$(od -A n -t u4 -j 60 -N 4 "$program" | tr -d ' ')" -N 6 \
    --endian=little "$program" | awk '{print $3}')
if [ "$machine" = 014c ]; then
    expect_refusal "$program"
else
    status=0
    "$wine_run" "$program" > "$work/out" 2> "$work/err" || status=$?
    [ "$status" -eq 0 ] || fail "$program: status $status, expected 0"
    grep -q "Please Input SourceFileName" "$work/err" || fail "$program: no usage block"
    # The same program away from orinlink.dll: Wine cannot start it, and wine-run names the DLL.
    mkdir "$work/alone"
    cp "$program" "$work/alone/"
    alone="$work/alone/$(basename "$program")"
    status=0
    "$wine_run" "$alone" > "$work/out" 2> "$work/err" || status=$?
    [ "$status" -eq 53 ] || fail "$alone: status $status, expected 53"
    grep -q "^wine-run: $alone cannot start: orinlink.dll (needed by $(basename "$program")) is not beside it" \
        "$work/err" || fail "$alone: no missing DLL named: $(cat "$work/err")"
fi

[ "$failures" -eq 0 ] && echo "wine-run refuses what it cannot run"
[ "$failures" -eq 0 ]
