# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Money is computed with the software extended type there (long double is not the x87 format).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(GHETTO_ARM_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${GHETTO_ARM_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${GHETTO_ARM_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${GHETTO_ARM_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the ARM programs under qemu with the cross compiler's runtime libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${GHETTO_ARM_PREFIX})
