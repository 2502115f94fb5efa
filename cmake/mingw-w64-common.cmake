# What both MinGW-w64 toolchain files share; each sets `triple` and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
# Prefixes that the user names (-DCMAKE_PREFIX_PATH=<an unpacked orinlink .zip>) hold Windows
# files too: they join the roots, so that find_package and the other searches look in them as
# they are instead of below /usr/${triple}. The host's own packages stay out of reach.
foreach(orinlink_prefix IN LISTS CMAKE_PREFIX_PATH)
  if(NOT orinlink_prefix IN_LIST CMAKE_FIND_ROOT_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${orinlink_prefix})
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C and C++ runtimes are linked statically so the binaries run without MinGW's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
# zlib goes into orinlink.dll itself (libz.a), so users need no zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
