# Cross build for 32-bit ARM Linux (armhf: ARMv7 with hardware floating point, as on 32-bit
# Raspberry Pi systems) with Debian's g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# Money is computed with the software extended type there (there is no x87 unit).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(GHETTO_ARM_PREFIX arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${GHETTO_ARM_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${GHETTO_ARM_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${GHETTO_ARM_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the ARM programs under qemu with the cross compiler's runtime libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${GHETTO_ARM_PREFIX})
