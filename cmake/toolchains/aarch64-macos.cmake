# Cross-compiles and links for macOS on aarch64 with zig (pip install ziglang), with no SDK:
#   cmake --preset macos-aarch64
# The results are checked by their symbols here, never run.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CORVANE_ZIG_TARGET aarch64-macos)
# Only the library and the module are built for macOS.
set(CORVANE_ZIG_NO_CXX_RUNTIME ON)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/zig-macos-rules.cmake)
