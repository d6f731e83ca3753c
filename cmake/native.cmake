# Linux: the package tool, the unit tests (sanitized) and the fuzz targets.
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 CONFIG REQUIRED)

set(WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# The stub that the tests pack with: by default the one the win32 preset
# builds (the Makefile builds it first).
set(KSFX_STUB ${CMAKE_SOURCE_DIR}/build/win32/ksfx-stub.exe CACHE FILEPATH
  "the Windows stub the native tests pack with")

# engine_lib(NAME OPTIONS...): the engine and the POSIX platform as one
# library, built with the given compile and link options (callable from
# any folder of the build).
function(engine_lib name)
  add_library(${name} STATIC ${ENGINE_SOURCES} ${CMAKE_SOURCE_DIR}/src/platform/posix.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${WARNINGS} ${ARGN})
  target_link_options(${name} PUBLIC ${ARGN})
endfunction()

engine_lib(engine)
set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
engine_lib(engine_checked ${SANITIZE})

add_subdirectory(tools/ksfx)
add_subdirectory(tests)
add_subdirectory(tests/decoder)
add_subdirectory(tests/fuzz)
add_subdirectory(bench)
add_subdirectory(tests/robust)
