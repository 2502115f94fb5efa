# Cross-builds 32-bit Windows binaries (orinlink.dll, orincc.exe, examples) with MinGW-w64 on
# Debian (g++-mingw-w64-i686). Wine here runs 64-bit programs only: scripts/wine-run refuses
# these, so the 32-bit tree is built and its DLL's export table checked, not run.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
