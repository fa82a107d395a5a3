# What both Windows cross builds share, read by their toolchain files: Debian's MinGW-w64 compiler
# of GHETTO_MINGW_PREFIX (posix threads flavour), the libraries and headers of its own root only,
# everything linked statically, and ctest running the programs under GHETTO_WINE_LOADER.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${GHETTO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GHETTO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GHETTO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GHETTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs need no DLL beyond Windows' own, so each is copied onto a board as one file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the Windows programs under wine; set WINEPREFIX (a prefix of the build's word size)
# and WINEDEBUG=-all around it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${GHETTO_WINE_LOADER})
