# Cross-builds the Windows programs as 32-bit x86 with Debian's MinGW-w64
# (g++-mingw-w64-i686-posix, with the POSIX thread model) and runs what the
# build or ctest runs through Wine (wine32):
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
# scripts/windows does this. The Windows program is 32-bit only: it runs on
# 32- and 64-bit Windows alike, and only a 32-bit program can load a phone
# maker's 32-bit GBP.DLL. The C and C++ runtimes and winpthread are linked
# statically, so a program imports only Windows' own DLLs (and GBP.dll).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VELMORAN_MINGW_TRIPLET i686-w64-mingw32)

set(CMAKE_C_COMPILER ${VELMORAN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORAN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORAN_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${VELMORAN_MINGW_TRIPLET}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORAN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing but Windows' own DLLs at run time: libgcc, libstdc++ and winpthread
# go into each program and into GBP.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest (and gtest_discover_tests) run the programs under Wine through this
# wrapper; it wants a Wine session (tests/windows/wine-session).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine-run)
