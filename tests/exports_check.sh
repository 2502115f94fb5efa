#!/bin/sh
# Fails when a name listed in EXPECTED is not among the symbols that LIBRARY defines for
# dynamic linking.
#   exports_check.sh LIBRARY EXPECTED
set -eu
library=$1
expected=$2
nm=${NM:-nm}

exported=$(mktemp)
trap 'rm -f "$exported"' EXIT
# Defined dynamic symbols only, demangled, name part only, without ABI tags and with
# std::string spelt short.
"$nm" -DC --defined-only "$library" \
    | sed -e 's/^[0-9a-fA-F]* [A-Za-z] //' \
          -e 's/operator new(unsigned \(int\|long\|long long\))/operator new(std::size_t)/' \
          -e 's/\[abi:[a-z0-9]*\]//g' \
          -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' \
    | sort -u > "$exported"

missing=0
checked=0
while IFS= read -r name; do
    case $name in '' | '#'*) continue ;; esac
    checked=$((checked + 1))
    if ! grep -Fxq -- "$name" "$exported"; then
        echo "not exported: $name"
        missing=$((missing + 1))
    fi
done < "$expected"

echo "$checked names checked, $missing missing"
[ "$checked" -gt 0 ] && [ "$missing" -eq 0 ]
