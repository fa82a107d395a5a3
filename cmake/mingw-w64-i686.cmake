# Cross build for 32-bit Windows (any i686 processor; the editions that still run DOS programs)
# with Debian's g++-mingw-w64-i686-posix:
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# Money is computed on the x87 unit, as in the 64-bit build.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(GHETTO_MINGW_PREFIX i686-w64-mingw32)
set(GHETTO_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
