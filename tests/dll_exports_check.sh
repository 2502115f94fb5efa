#!/bin/sh
# Fails when a name listed in EXPECTED is not in the export table of the Windows DLL LIBRARY.
# The names after the "Win32 subset" heading are skipped: on Windows they are the system's own.
#   dll_exports_check.sh LIBRARY EXPECTED OBJDUMP CXXFILT
set -eu
library=$1
expected=$2
objdump=$3
cxxfilt=$4

exported=$(mktemp)
trap 'rm -f "$exported"' EXIT
# The export table's name list ("[  12] _Z8ORLKInitPc"), demangled, with std::string spelt
# short and without ABI tags, as in EXPECTED. A 32-bit DLL's table holds the same names: C++
# names carry no underscore of the target's own there (hence -n, which the 32-bit c++filt
# would otherwise strip), and a __stdcall name's "@bytes" suffix is dropped.
"$objdump" -p "$library" \
    | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' \
    | sed -e 's/@[0-9]*$//' \
    | "$cxxfilt" -n \
    | sed -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' \
          -e 's/operator new(unsigned \(int\|long\|long long\))/operator new(std::size_t)/' \
          -e 's/\[abi:cxx11\]//g' \
    | sort -u > "$exported"

missing=0
checked=0
while IFS= read -r name; do
    case $name in
        *'Win32 subset'*) break ;;
        '' | '#'*) continue ;;
    esac
    checked=$((checked + 1))
    if ! grep -Fxq -- "$name" "$exported"; then
        echo "not exported: $name"
        missing=$((missing + 1))
    fi
done < "$expected"

echo "$checked names checked, $missing missing, $(wc -l < "$exported") names exported"
[ "$checked" -gt 0 ] && [ "$missing" -eq 0 ]
