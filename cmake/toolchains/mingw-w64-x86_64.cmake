# Cross-builds the Windows programs as 64-bit x86 with Debian's MinGW-w64
# (scripts/windows --64). Such a velmoran.exe loads only a 64-bit GBP.dll,
# ours: the phone maker's library is 32-bit, so the program users get is the
# 32-bit one (mingw-w64-i686.cmake).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VELMORAN_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
