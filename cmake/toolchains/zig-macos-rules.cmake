# Read after CMake's Darwin rules (CMAKE_USER_MAKE_RULES_OVERRIDE): zig's Mach-O linker
# crashes on -bundle, so a module is linked as a dynamic library, which CPython loads as an
# extension module just as well.
set(CMAKE_SHARED_MODULE_CREATE_C_FLAGS "-shared -Wl,-headerpad_max_install_names")
set(CMAKE_SHARED_MODULE_CREATE_CXX_FLAGS "-shared -Wl,-headerpad_max_install_names")
