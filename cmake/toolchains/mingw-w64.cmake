# What both Windows toolchains share (mingw-w64-i686.cmake, the one the
# Windows program is built with, and mingw-w64-x86_64.cmake): Debian's
# MinGW-w64 with the POSIX thread model, the runtimes linked statically, and
# ctest running the programs through Wine. The including file sets
# CMAKE_SYSTEM_PROCESSOR and VELMORAN_MINGW_TRIPLET first.
set(CMAKE_SYSTEM_NAME Windows)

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
