# 32-bit ARM Linux, hard float: the board the plug-in runs on. Tests run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -L gives the guest the cross toolchain's loader, but qemu-arm falls back to the machine's own
# paths for what it does not find there: with Debian's libc6:armhf installed, the guest would load
# that C library beside the cross loader of another version, and forked children crash. The
# library path keeps the guest, and every child it starts, on the cross toolchain's libraries.
set(DRV0960_ARMHF_ROOT /usr/arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${DRV0960_ARMHF_ROOT};-E;LD_LIBRARY_PATH=${DRV0960_ARMHF_ROOT}/lib)
# Everything is built by this one compiler, so g++'s notes that the passing of some arguments
# changed in GCC 7.1 concern no caller here.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
