# Windows (i686): the 65,536-byte stub and the console tool.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
enable_language(RC)

# The stub carries no runtime beyond msvcrt: no exceptions, no RTTI, no
# unwind tables, unused functions dropped, symbols stripped. (Not
# -fdata-sections: mingw then puts zero-initialised data into .data, where
# it takes file space.)
set(STUB_COMPILE -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-unwind-tables -fno-threadsafe-statics -ffunction-sections
  -Wall -Wextra -Wno-missing-field-initializers)
set(STUB_LINK -mwindows -static-libgcc -Wl,--gc-sections -s)

# The engine as a library: a program takes from it only what it calls.
add_library(engine STATIC ${ENGINE_SOURCES} ${CRYPT_OWN_PRIMITIVES} src/platform/win32.cpp)
target_include_directories(engine PUBLIC src)
target_compile_options(engine PRIVATE ${STUB_COMPILE})

# The stub, padded to its size (src/wizard), the package tool and the
# end-to-end suite, which runs both under Wine.
set(KSFX_STUB ${CMAKE_BINARY_DIR}/ksfx-stub.exe)
add_subdirectory(src/wizard)
add_subdirectory(tools/ksfx)
add_subdirectory(tests/e2e)
