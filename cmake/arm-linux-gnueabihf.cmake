# Cross build for 32-bit ARM Linux (armhf: ARMv7 with hardware floating point, as on 32-bit
# Raspberry Pi systems) with Debian's g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# Money is computed with the software extended type there (there is no x87 unit).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(GHETTO_ARM_PREFIX arm-linux-gnueabihf)
set(GHETTO_ARM_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-cross.cmake)
