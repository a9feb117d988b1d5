# Cross-builds the Windows programs as 32-bit x86 with Debian's MinGW-w64
# (g++-mingw-w64-i686-posix) and runs what the build or ctest runs through
# Wine (wine32):
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
# scripts/windows does this. The Windows program is 32-bit: it runs on 32- and
# 64-bit Windows alike, and only a 32-bit program can load a phone maker's
# 32-bit GBP.DLL. The C and C++ runtimes and winpthread are linked statically,
# so a program imports only Windows' own DLLs (and GBP.dll).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VELMORAN_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
