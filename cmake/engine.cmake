# The portable engine's sources: one list per subsystem folder below src/
# (the front ends and the platform layer are not part of it), as full
# paths, since libraries in several folders of the build list them. Each
# program links the engine with one platform file; the decoder's tests and
# benchmark take inflate/ and crypt/ alone.
set(ENGINE_PACKAGE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/package/package.cpp
  ${CMAKE_SOURCE_DIR}/src/package/run_state.cpp
  ${CMAKE_SOURCE_DIR}/src/package/signed_part.cpp
  ${CMAKE_SOURCE_DIR}/src/package/summary.cpp
  ${CMAKE_SOURCE_DIR}/src/package/zip_format.cpp)
set(ENGINE_INPUT_SOURCES
  ${CMAKE_SOURCE_DIR}/src/input/archive_reads.cpp
  ${CMAKE_SOURCE_DIR}/src/input/input_stream.cpp
  ${CMAKE_SOURCE_DIR}/src/input/volume_chain.cpp)
set(ENGINE_OUTPUT_SOURCES
  ${CMAKE_SOURCE_DIR}/src/output/output.cpp)
set(ENGINE_EXTRACT_SOURCES
  ${CMAKE_SOURCE_DIR}/src/extract/data_ranges.cpp
  ${CMAKE_SOURCE_DIR}/src/extract/entry_header.cpp
  ${CMAKE_SOURCE_DIR}/src/extract/entry_names.cpp
  ${CMAKE_SOURCE_DIR}/src/extract/entry_writer.cpp
  ${CMAKE_SOURCE_DIR}/src/extract/extract.cpp
  ${CMAKE_SOURCE_DIR}/src/extract/folders.cpp
  ${CMAKE_SOURCE_DIR}/src/extract/name_form.cpp
  ${CMAKE_SOURCE_DIR}/src/extract/written_files.cpp)
set(ENGINE_INFLATE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/inflate/deflate_tables.cpp
  ${CMAKE_SOURCE_DIR}/src/inflate/huffman.cpp
  ${CMAKE_SOURCE_DIR}/src/inflate/inflate.cpp)
set(ENGINE_CRYPT_SOURCES
  ${CMAKE_SOURCE_DIR}/src/crypt/aes.cpp
  ${CMAKE_SOURCE_DIR}/src/crypt/clear_secret.cpp
  ${CMAKE_SOURCE_DIR}/src/crypt/crc32.cpp
  ${CMAKE_SOURCE_DIR}/src/crypt/crypt.cpp
  ${CMAKE_SOURCE_DIR}/src/crypt/hmac.cpp
  ${CMAKE_SOURCE_DIR}/src/crypt/sha1.cpp
  ${CMAKE_SOURCE_DIR}/src/crypt/winzip_aes.cpp)
# The AES and HMAC primitives under the WinZip AES format (crypt/primitives.h):
# the folder's own, small code, or OpenSSL's libcrypto. Each program adds one.
set(CRYPT_OWN_PRIMITIVES ${CMAKE_SOURCE_DIR}/src/crypt/primitives_own.cpp)
set(CRYPT_LIBCRYPTO_PRIMITIVES ${CMAKE_SOURCE_DIR}/src/crypt/primitives_libcrypto.cpp)

# What the front ends share, portable too: the stub's switch parser and
# the words for the entries' outcomes. Each program links what it calls.
set(ENGINE_FRONTEND_SOURCES
  ${CMAKE_SOURCE_DIR}/src/frontend/entry_words.cpp
  ${CMAKE_SOURCE_DIR}/src/frontend/switches.cpp)

# All of it, the folders in the order of their names (what the front ends
# share last): the objects' order is
# the stub's link order, and so its layout.
set(ENGINE_SOURCES ${ENGINE_CRYPT_SOURCES} ${ENGINE_EXTRACT_SOURCES} ${ENGINE_INFLATE_SOURCES}
  ${ENGINE_INPUT_SOURCES} ${ENGINE_OUTPUT_SOURCES} ${ENGINE_PACKAGE_SOURCES} ${ENGINE_FRONTEND_SOURCES})
