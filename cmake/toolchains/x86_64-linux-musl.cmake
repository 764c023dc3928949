# Cross-builds for x86-64 Linux with musl as the C library, with zig (pip install ziglang):
#   cmake --preset musl
# The programs it builds run on this machine through Debian's musl loader (package musl),
# the emulator the preset names.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CORVANE_ZIG_TARGET x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
# zig links programs for musl statically unless told otherwise; linked against musl's
# libc.so, as on Alpine, they run through its loader and LD_PRELOAD reaches them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -dynamic)
