#!/usr/bin/env bash
# Installs the built tree into a fresh prefix and builds and runs a program against it.
set -euo pipefail
build="$1"
source_dir="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
for f in include/orinlink/orlk.h include/orinlink/model.h include/orinlink/win32.h \
         lib/cmake/orinlink/orinlinkConfig.cmake bin/orincc; do
  [[ -e "$work/prefix/$f" ]] || { echo "missing $f"; exit 1; }
done
ls "$work"/prefix/lib/liborinlink.so > /dev/null
# orincalc (built on Linux): the installed program finds its modules in the prefix.
if [[ -e "$work/prefix/bin/orincalc" ]]; then
  "$work/prefix/bin/orincalc" serve --help > /dev/null
fi
# A sanitized library (build-asan) needs a program built with the same flags, so the consumer
# takes the tree's compile and link flags.
cache_value() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
cmake -S "$source_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_FLAGS="$(cache_value CMAKE_CXX_FLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(cache_value CMAKE_EXE_LINKER_FLAGS)" > /dev/null
cmake --build "$work/consumer" > /dev/null
"$work/consumer/consumer"
