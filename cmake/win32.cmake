# Windows (i686): the 65,536-byte stub and the console tool.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
enable_language(RC)

# The stub carries no C runtime: its own entry point and the few C library
# functions it calls (src/wizard/runtime.cpp), libgcc's helpers (64-bit
# division, stack probes) linked in, system DLLs only. No exceptions, no
# RTTI, no unwind tables, unused functions dropped, symbols stripped. (Not
# -fdata-sections: mingw then puts zero-initialised data into .data, where
# it takes file space.) An import of data, which would need the C runtime's
# pseudo-relocations, fails the link.
set(STUB_COMPILE -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-unwind-tables -fno-threadsafe-statics -ffunction-sections -malign-data=abi
  -Wall -Wextra -Wno-missing-field-initializers)
set(STUB_LINK -mwindows -nostdlib -Wl,--entry=_StubStart -Wl,--disable-auto-import
  -Wl,--gc-sections -s)

# The engine as a library: a program takes from it only what it calls.
add_library(engine STATIC ${ENGINE_SOURCES} src/platform/win32.cpp)
target_include_directories(engine PUBLIC src)
target_compile_options(engine PRIVATE ${STUB_COMPILE})

# The stub, padded to its size (src/wizard), the package tool and the
# end-to-end suite, which runs both under Wine.
set(KSFX_STUB ${CMAKE_BINARY_DIR}/ksfx-stub.exe)
add_subdirectory(src/wizard)
add_subdirectory(tools/ksfx)
add_subdirectory(tests/e2e)
