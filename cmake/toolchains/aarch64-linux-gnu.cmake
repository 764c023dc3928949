# Cross-builds for 64-bit ARM Linux with Debian's cross toolchain (g++-aarch64-linux-gnu):
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# The library itself needs nothing beyond the toolchain. Libraries the toolchain lacks
# (GoogleTest, OpenSSL, libuuid and CPython's headers for the tests and the module) are
# found in CORVANE_AARCH64_SYSROOT, a folder of Debian arm64 packages unpacked with
# dpkg-deb -x, as the aarch64 row of scripts/rows.toml prepares it (scripts/platforms.py).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Try-compiles see the same sysroot as the build.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_AARCH64_SYSROOT)
# Roots given with -DCMAKE_FIND_ROOT_PATH (say, an aarch64 install of a dependency) stay.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
if(CORVANE_AARCH64_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CORVANE_AARCH64_SYSROOT})
  # The folder's usr/include and its target-triplet half stand in for the target's
  # /usr/include, since Debian's headers include across the two (OpenSSL's
  # configuration.h, CPython's pyconfig.h); the linker follows the libraries' own
  # dependencies in the folder too.
  set(include_flags "-isystem ${CORVANE_AARCH64_SYSROOT}/usr/include/aarch64-linux-gnu")
  string(APPEND include_flags " -isystem ${CORVANE_AARCH64_SYSROOT}/usr/include")
  set(CMAKE_C_FLAGS_INIT ${include_flags})
  set(CMAKE_CXX_FLAGS_INIT ${include_flags})
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${CORVANE_AARCH64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  endforeach()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and GoogleTest's test discovery) run through an emulator; the test
# script passes its own launcher, anything else falls back to plain qemu-user.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(CORVANE_QEMU_AARCH64 qemu-aarch64)
  if(CORVANE_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
  endif()
endif()
