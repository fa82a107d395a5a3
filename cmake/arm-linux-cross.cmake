# What both ARM Linux cross builds share, read by their toolchain files: Debian's cross compiler of
# GHETTO_ARM_PREFIX, the libraries and headers of its own root only, and ctest running the
# programs under GHETTO_ARM_EMULATOR with the cross compiler's runtime libraries.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${GHETTO_ARM_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${GHETTO_ARM_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${GHETTO_ARM_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${GHETTO_ARM_EMULATOR} -L /usr/${GHETTO_ARM_PREFIX})
