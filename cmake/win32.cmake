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
add_library(engine STATIC ${ENGINE_SOURCES} src/platform/win32.cpp)
target_include_directories(engine PUBLIC src)
target_compile_options(engine PRIVATE ${STUB_COMPILE})

file(GLOB UI_SOURCES CONFIGURE_DEPENDS src/wizard/*.cpp src/wizard/*.rc)
add_executable(ksfx-stub-linked ${UI_SOURCES})
target_compile_options(ksfx-stub-linked PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${STUB_COMPILE}>)
target_link_options(ksfx-stub-linked PRIVATE ${STUB_LINK})
target_link_libraries(ksfx-stub-linked PRIVATE engine ole32)
set_target_properties(ksfx-stub-linked PROPERTIES OUTPUT_NAME ksfx-stub.linked)

# The package format fixes the stub's size: pad the linked image to exactly
# 65,536 bytes, or fail saying by how much it is too large.
set(STUB ${CMAKE_BINARY_DIR}/ksfx-stub.exe)
add_custom_command(OUTPUT ${STUB}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/pad-stub.py
          $<TARGET_FILE:ksfx-stub-linked> ${STUB}
  DEPENDS ksfx-stub-linked ${CMAKE_SOURCE_DIR}/scripts/pad-stub.py
  COMMENT "Padding the stub to 65,536 bytes")
add_custom_target(ksfx-stub ALL DEPENDS ${STUB})

add_test(NAME stub_layout
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/stub/check_stub.py ${STUB})
add_subdirectory(tests/e2e)

# ksfx.exe: the package tool for Windows consoles, with the Win32 platform
# layer. CLI11 and nlohmann-json are header-only; only their two folders of
# the build machine's headers are made visible to the cross compiler.
set(TOOL_HEADERS ${CMAKE_BINARY_DIR}/tool-headers)
file(MAKE_DIRECTORY ${TOOL_HEADERS})
foreach(library CLI nlohmann)
  file(CREATE_LINK /usr/include/${library} ${TOOL_HEADERS}/${library} SYMBOLIC)
endforeach()
file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS tools/ksfx/*.cpp)
list(FILTER TOOL_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
add_executable(ksfx ${TOOL_SOURCES})
target_include_directories(ksfx PRIVATE tools/ksfx ${TOOL_HEADERS})
target_compile_options(ksfx PRIVATE -O2 -Wall -Wextra -Wno-missing-field-initializers)
target_link_options(ksfx PRIVATE -static -static-libgcc -static-libstdc++ -s)
target_link_libraries(ksfx PRIVATE engine)
