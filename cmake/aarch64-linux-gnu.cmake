# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Money is computed with the software extended type there (long double is not the x87 format).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GHETTO_ARM_PREFIX aarch64-linux-gnu)
set(GHETTO_ARM_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-cross.cmake)
