# Compiles and links with zig's clang for the target CORVANE_ZIG_TARGET, which the toolchain
# file that includes this one sets (x86_64-linux-musl, x86_64-macos, aarch64-macos). zig comes
# from PyPI (pip install ziglang); the Python on PATH finds it, or -DCORVANE_ZIG=/path/to/zig.
# zig brings the target's C library headers and links libc++ statically, so no SDK or sysroot
# is needed.
if(NOT CORVANE_ZIG)
  find_program(corvane_zig_python NAMES python3 python REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  execute_process(
    COMMAND ${corvane_zig_python} -c "import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), 'zig'))"
    OUTPUT_VARIABLE zig OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${corvane_zig_python} has no ziglang: pip install ziglang, or pass -DCORVANE_ZIG=")
  endif()
  set(CORVANE_ZIG ${zig} CACHE FILEPATH "The zig compiler")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_ZIG CORVANE_ZIG_TARGET)

# CMake wants one program per tool: small scripts that call zig's.
set(wrappers ${CMAKE_BINARY_DIR}/zig-${CORVANE_ZIG_TARGET})
file(MAKE_DIRECTORY ${wrappers})
# A toolchain that builds no program needing the C++ runtime (CORVANE_ZIG_NO_CXX_RUNTIME) links
# every C++ step without it, CMake's compiler identification among them.
foreach(tool cc c++ ar ranlib)
  set(command "${tool}")
  if(tool MATCHES "^c")
    string(APPEND command " -target ${CORVANE_ZIG_TARGET}")
  endif()
  set(script "#!/bin/sh\n")
  if(tool STREQUAL "c++" AND CORVANE_ZIG_NO_CXX_RUNTIME)
    string(APPEND script "case \" $* \" in *\" -c \"*) ;; *) set -- -nostdlib++ \"$@\" ;; esac\n")
  endif()
  string(APPEND script "exec '${CORVANE_ZIG}' ${command} \"$@\"\n")
  file(WRITE ${wrappers}/${tool} "${script}")
  file(CHMOD ${wrappers}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                             WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER ${wrappers}/cc)
set(CMAKE_CXX_COMPILER ${wrappers}/c++)
set(CMAKE_AR ${wrappers}/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${wrappers}/ranlib CACHE FILEPATH "")

# The library and the module need nothing of the C++ runtime (no exceptions, no heap): linked
# without it, they need no libc++ built for their target (minutes, the first time), and the link
# fails if they ever come to need it. Programs (the test suites) link it as usual.
set(CMAKE_SHARED_LINKER_FLAGS_INIT -nostdlib++)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -nostdlib++)

# Libraries and headers of the target come from the folders given in CMAKE_FIND_ROOT_PATH
# (or CMAKE_PREFIX_PATH), never from the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
