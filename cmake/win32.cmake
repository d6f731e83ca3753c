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
# No frame pointer: nothing walks the stub's stack, and every function is
# shorter for it. Code off the decoder's path is made for size alone
# (-Oz); the decoder's path, where each byte passes (STUB_SPEED_SOURCES),
# keeps -Os. The objects carry their code for link-time optimization, which
# the stub is linked with, and as compiled, for ksfx.exe and the stub's size
# report (-ffat-lto-objects).
set(STUB_COMPILE -Os -flto -ffat-lto-objects -fomit-frame-pointer -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-unwind-tables -fno-threadsafe-statics -ffunction-sections -malign-data=abi
  -Wall -Wextra -Wno-missing-field-initializers)
set(STUB_SPEED_SOURCES src/inflate/inflate.cpp src/inflate/huffman.cpp src/input/input_stream.cpp
  src/crypt/crc32.cpp src/crypt/crypt.cpp)
set(STUB_LINK -mwindows -nostdlib -Wl,--entry=_StubStart -Wl,--disable-auto-import
  -Wl,--gc-sections -s)
# binutils 2.40's linker crashes when the optimized code is the first to
# call libgcc's 64-bit division: ask for those helpers from the start.
set(STUB_LTO_LINK -flto -Wl,-u,___divdi3 -Wl,-u,___udivdi3)

# The engine as a library: a program takes from it only what it calls.
add_library(engine STATIC ${ENGINE_SOURCES} ${CRYPT_OWN_PRIMITIVES} src/platform/win32.cpp)
target_include_directories(engine PUBLIC src)
target_compile_options(engine PRIVATE ${STUB_COMPILE})
set_source_files_properties(${ENGINE_SOURCES} src/platform/win32.cpp TARGET_DIRECTORY engine
  PROPERTIES COMPILE_OPTIONS -Oz)
set_source_files_properties(${STUB_SPEED_SOURCES} TARGET_DIRECTORY engine PROPERTIES COMPILE_OPTIONS -Os)

# The stub, padded to its size (src/wizard), the package tool and the
# end-to-end suite, which runs both under Wine.
set(KSFX_STUB ${CMAKE_BINARY_DIR}/ksfx-stub.exe)
add_subdirectory(src/wizard)
add_subdirectory(tools/ksfx)
add_subdirectory(tests/e2e)
