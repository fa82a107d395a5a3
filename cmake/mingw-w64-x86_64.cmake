# Cross build for 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GHETTO_MINGW_PREFIX x86_64-w64-mingw32)
set(GHETTO_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
