#!/bin/sh
# scripts/wine-run against programs that it can and cannot run:
# - a made-up 32-bit (x86) PE program: refused with its message and status 126, nothing run;
# - PROGRAM, orincc.exe of the tree under test: a 32-bit one is refused the same way, a 64-bit
#   one runs (orincc without arguments shows its usage block and ends with 0);
# - USER_PROGRAM, a 64-bit program that links orinlink.dll, copied alone into a folder without
#   the DLL: Wine cannot start it (status 53) and wine-run names the DLL.
#   wine_run_check.sh WINE_RUN PROGRAM [USER_PROGRAM]
set -u
wine_run=$1
program=$2
user_program=${3:-}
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
fi

if [ -n "$user_program" ]; then
    mkdir "$work/alone"
    cp "$user_program" "$work/alone/"
    name=$(basename "$user_program")
    status=0
    "$wine_run" "$work/alone/$name" > "$work/out" 2> "$work/err" || status=$?
    [ "$status" -eq 53 ] || fail "$name alone: status $status, expected 53"
    grep -q "^wine-run: $work/alone/$name cannot start: orinlink.dll (needed by $name) is not beside it" \
        "$work/err" || fail "$name alone: the missing DLL is not named: $(cat "$work/err")"
fi

[ "$failures" -eq 0 ] && echo "wine-run refuses what it cannot run"
[ "$failures" -eq 0 ]
