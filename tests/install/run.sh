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
cmake -S "$source_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
cmake --build "$work/consumer" > /dev/null
"$work/consumer/consumer"
