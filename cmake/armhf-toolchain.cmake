# Cross-building for the controller: 32-bit ARM, hard-float (Debian's armhf), with Debian's
# crossbuild-essential-armhf compilers and the armhf packages of the libraries installed beside
# the native ones (multiarch). Programs built here run under qemu-user: CMake uses the emulator
# below for test discovery and CTest for the tests.
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake
#
# yaml-cpp's armhf -dev package cannot be installed beside the native one, so there is no armhf
# CMake package for it; scripts/cross-armhf.sh writes a small one for the armhf runtime library
# and passes it as yaml-cpp_DIR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Multiarch: the armhf libraries and their CMake packages live under /usr/lib/arm-linux-gnueabihf,
# found through CMAKE_LIBRARY_ARCHITECTURE; the headers are shared with the native packages.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The emulator takes the dynamic loader and the C library from the multiarch armhf packages under
# / (libc6:armhf comes in with the armhf -dev packages), not from /usr/arm-linux-gnueabihf: that
# is the cross toolchain's copy, whose loader need not match the multiarch libc.so.6 that the
# loader then finds, and with unequal versions every program that starts a thread crashes.
find_program(KOLVU_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KOLVU_QEMU_ARM} -L /)
