# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (posix threads flavour):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Everything is linked statically, so the programs need no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GHETTO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GHETTO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GHETTO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GHETTO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GHETTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the Windows programs under wine; set WINEPREFIX and WINEDEBUG=-all around it.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
