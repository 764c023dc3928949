# Cross-builds for 64-bit Windows with Debian's MinGW-w64 toolchain (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
# The POSIX-threads flavour of the compiler, whose C++ runtime has std::thread. Libraries
# the toolchain lacks (GoogleTest for the tests, CPython's import library and headers for
# the module) are given with CMAKE_FIND_ROOT_PATH and Python_* variables, as
# the windows row of scripts/rows.toml does (scripts/platforms.py).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry the compiler's runtime (libgcc, libstdc++, winpthreads) inside them, so
# that they run from any folder without the toolchain's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Test programs (and GoogleTest's test discovery) run under wine; the test script passes
# its own launcher, anything else falls back to plain wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(CORVANE_WINE wine)
  if(CORVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_WINE})
  endif()
endif()
