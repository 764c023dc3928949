# Looks up every library the asked-for test, benchmark and fuzz programs link against
# before any of them is configured, so that a machine without them stops with one
# message naming the Debian packages to install, not at the first failed find_package.
set(corvane_missing_names)
set(corvane_missing_packages)
macro(corvane_require found name debian_package)
  if(NOT ${found})
    list(APPEND corvane_missing_names "${name}")
    list(APPEND corvane_missing_packages "${debian_package}")
  endif()
endmacro()

if(CORVANE_BUILD_TESTS)
  find_package(GTest QUIET)
  corvane_require(GTest_FOUND GoogleTest libgtest-dev)
endif()
if(CORVANE_BUILD_BENCH)
  find_package(benchmark QUIET)
  corvane_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
endif()
# On Windows the SHA-1 reference is the system's own (BCrypt), and no program needs libuuid.
set(corvane_need_peers OFF)
if(NOT WIN32 AND (CORVANE_BUILD_BENCH OR CORVANE_BUILD_FUZZ OR (CORVANE_BUILD_TESTS AND CORVANE_TEST_PEERS)))
  set(corvane_need_peers ON)
endif()
if(corvane_need_peers)
  find_package(OpenSSL QUIET COMPONENTS Crypto)
  corvane_require(OpenSSL_FOUND "OpenSSL (libcrypto)" libssl-dev)
endif()
if(corvane_need_peers AND (CORVANE_BUILD_TESTS OR CORVANE_BUILD_BENCH))
  find_library(LIBUUID uuid)
  corvane_require(LIBUUID libuuid uuid-dev)
endif()

if(corvane_missing_names)
  list(JOIN corvane_missing_names ", " names)
  list(JOIN corvane_missing_packages " " packages)
  message(FATAL_ERROR "The test, benchmark and fuzz programs need ${names}, which this machine lacks. "
                      "On Debian: apt-get install ${packages}. The library alone needs none of them: "
                      "configure without CORVANE_BUILD_TESTS, CORVANE_BUILD_BENCH and CORVANE_BUILD_FUZZ.")
endif()
