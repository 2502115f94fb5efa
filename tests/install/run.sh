#!/usr/bin/env bash
# Builds and runs programs against the built tree as users get it, one way per call:
#   run.sh BUILD [cmake]   installed to a fresh prefix, find_package(orinlink)
#   run.sh BUILD pkg-config   installed, g++ with pkg-config's flags; <orlk.h> works too
#   run.sh BUILD plain     installed, `g++ app.cpp -lorinlink` with the prefix on the compiler's
#                          own search paths (as /usr/local is), <orinlink/orlk.h> only
#   run.sh BUILD headers   installed: FIONBIO in either include order, a C compiler refused
#   run.sh BUILD deb       the two .deb packages unpacked, their contents, CMake and pkg-config
#   run.sh BUILD tgz       the .tar.gz unpacked, pkg-config
#   run.sh BUILD zip TOOLCHAIN WINE_RUN   (a MinGW tree) the .zip unpacked, a program built with
#                          the toolchain file and CMAKE_PREFIX_PATH, run under Wine
set -euo pipefail
build="$1"
kind="${2:-cmake}"
source_dir="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A sanitized library (build-asan) needs a program built with the same flags, so the consumers
# take the tree's compiler and its compile and link flags.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cxx="$(cache_value CMAKE_CXX_COMPILER)"
read -r -a cxx_flags <<< "$(cache_value CMAKE_CXX_FLAGS) -std=c++17"
read -r -a link_flags <<< "$(cache_value CMAKE_EXE_LINKER_FLAGS)"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

install_prefix() {
  cmake --install "$build" --prefix "$work/prefix" > /dev/null
  for f in include/orinlink/orlk.h include/orinlink/model.h include/orinlink/win32.h \
    lib/cmake/orinlink/orinlinkConfig.cmake lib/pkgconfig/orinlink.pc bin/orincc; do
    [[ -e "$work/prefix/$f" ]] || fail "missing $f"
  done
  ls "$work"/prefix/lib/liborinlink.so > /dev/null
}

# cmake_consumer PREFIX [CMAKE_ARGS...]: configure, build and run tests/install's program.
cmake_consumer() {
  local prefix=$1
  shift
  rm -rf "$work/consumer"
  cmake -S "$source_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$(cache_value CMAKE_CXX_FLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(cache_value CMAKE_EXE_LINKER_FLAGS)" "$@" > /dev/null
  cmake --build "$work/consumer" > /dev/null
}

# pkg_config_consumer LIBDIR: consumer.cpp (both include forms) with pkg-config's flags, run.
pkg_config_consumer() {
  local libdir=$1 flags
  flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs orinlink)
  read -r -a flags <<< "$flags"
  "$cxx" "${cxx_flags[@]}" "$source_dir/consumer.cpp" "${flags[@]}" "${link_flags[@]}" \
    -o "$work/pc-consumer"
  LD_LIBRARY_PATH="$libdir" "$work/pc-consumer"
}

case $kind in
  cmake)
    install_prefix
    # orincalc (built on Linux): the installed program finds its modules in the prefix.
    if [[ -e "$work/prefix/bin/orincalc" ]]; then
      "$work/prefix/bin/orincalc" serve --help > /dev/null
    fi
    cmake_consumer "$work/prefix"
    "$work/consumer/consumer"
    ;;
  pkg-config)
    install_prefix
    pkg_config_consumer "$work/prefix/lib"
    ;;
  plain)
    install_prefix
    # The prefix where /usr/local would be: on the compiler's and the linker's own paths.
    sed 's|#include <orlk.h>||' "$source_dir/consumer.cpp" > "$work/app.cpp"
    (cd "$work" && CPATH="$work/prefix/include" LIBRARY_PATH="$work/prefix/lib" \
      "$cxx" "${cxx_flags[@]}" app.cpp "${link_flags[@]}" -lorinlink -o app)
    LD_LIBRARY_PATH="$work/prefix/lib" "$work/app"
    ;;
  headers)
    install_prefix
    for order in SYSTEM_FIRST ORLK_FIRST; do
      "$cxx" "${cxx_flags[@]}" -Wall -Wextra -Wpedantic -Werror -D"$order" \
        -isystem "$work/prefix/include" "$source_dir/fionbio.cpp" "${link_flags[@]}" \
        -L"$work/prefix/lib" -lorinlink -o "$work/fionbio"
      echo -n "$order: "
      LD_LIBRARY_PATH="$work/prefix/lib" "$work/fionbio"
    done
    printf '#include <orinlink/orlk.h>\nint main(void) { return 0; }\n' > "$work/app.c"
    if cc -I"$work/prefix/include" -c "$work/app.c" -o "$work/app.o" 2> "$work/c.err"; then
      fail "a C compiler took orlk.h"
    fi
    grep -q "orinlink's headers are C++" "$work/c.err" || fail "C compiler: $(cat "$work/c.err")"
    echo "C: refused, saying that the headers are C++"
    ;;
  deb)
    cpack -G DEB -B "$work/packages" --config "$build/CPackConfig.cmake" > /dev/null
    runtime=("$work"/packages/orinlink_*.deb)
    dev=("$work"/packages/orinlink-dev_*.deb)
    [[ -f "${runtime[0]}" && -f "${dev[0]}" ]] || fail "packages: $(ls "$work/packages")"
    # The runtime package: the library and the programs, nothing to build with.
    contents=$(dpkg-deb -c "${runtime[0]}")
    for f in ./usr/lib/liborinlink.so.1 ./usr/bin/orincc; do
      grep -q " $f" <<< "$contents" || fail "orinlink.deb lacks $f"
    done
    ! grep -q '\.h$\|cmake\|pkgconfig\|liborinlink\.so ' <<< "$contents" \
      || fail "orinlink.deb holds development files"
    contents=$(dpkg-deb -c "${dev[0]}")
    for f in ./usr/include/orinlink/orlk.h ./usr/lib/liborinlink.so \
      ./usr/lib/cmake/orinlink/orinlinkConfig.cmake ./usr/lib/pkgconfig/orinlink.pc; do
      grep -q " $f" <<< "$contents" || fail "orinlink-dev.deb lacks $f"
    done
    dpkg-deb -f "${dev[0]}" Depends | grep -q '^orinlink (= ' || fail "orinlink-dev's Depends"
    # The system libraries that the runtime package's files link, as dpkg-shlibdeps found them.
    dpkg-deb -f "${runtime[0]}" Depends | grep -q 'libc6.*libstdc++6.*zlib1g' \
      || fail "orinlink's Depends: $(dpkg-deb -f "${runtime[0]}" Depends)"
    dpkg-deb -x "${runtime[0]}" "$work/root"
    dpkg-deb -x "${dev[0]}" "$work/root"
    cmake_consumer "$work/root/usr"
    "$work/consumer/consumer"
    pkg_config_consumer "$work/root/usr/lib"
    ;;
  tgz)
    cpack -G TGZ -B "$work/packages" --config "$build/CPackConfig.cmake" > /dev/null
    mkdir "$work/root"
    tar -xzf "$work"/packages/orinlink-*.tar.gz -C "$work/root"
    top=("$work"/root/orinlink-*)
    pkg_config_consumer "${top[0]}/lib"
    ;;
  zip)
    toolchain=$3
    wine_run=$4
    (cd "$work" && cpack -G ZIP -B "$work/packages" --config "$build/CPackConfig.cmake" > /dev/null)
    mkdir "$work/root"
    (cd "$work/root" && cmake -E tar xf "$work"/packages/orinlink-*.zip)
    top=("$work"/root/orinlink-*)
    for f in bin/orinlink.dll lib/liborinlink.dll.a include/orinlink/orlk.h \
      lib/cmake/orinlink/orinlinkConfig.cmake; do
      [[ -e "${top[0]}/$f" ]] || fail "the .zip lacks $f"
    done
    cmake -S "$source_dir" -B "$work/consumer" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_PREFIX_PATH="${top[0]}" > /dev/null
    cmake --build "$work/consumer" > /dev/null
    # Windows finds the DLL beside the program.
    cp "${top[0]}/bin/orinlink.dll" "$work/consumer/"
    "$wine_run" "$work/consumer/consumer.exe"
    ;;
  *) fail "unknown kind $kind" ;;
esac
echo "$kind: built and ran"
