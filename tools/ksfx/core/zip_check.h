// What the stub cannot extract from a ZIP archive: the packer's check of
// its input, and the texts ksfx gives the reasons by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry the stub would not extract, or the archive as a whole (an
// empty name) when its own records are the reason.
struct Unextractable {
  std::string name;    // as the entry is written (NameText), '/' separated
  std::string reason;  // "method 14 not supported: LZMA", "a symbolic link", ...
  bool link = false;   // a symbolic link, known by its central record alone
};

// "method N not supported", with the method's name where it is known.
std::string MethodNotSupported(uint16_t method);

// Every entry of the ZIP archive in bytes that the stub cannot extract, in
// directory order. An entry is named for the first of: a method other than
// stored and deflated, strong or AES encryption, a name the stub passes
// over as unsafe, a symbolic
// link (a Unix mode of S_IFLNK in the external attributes). Reads the
// directory as the end record (or the ZIP64 end record) places it; an
// archive whose directory cannot be read gives what was found before it.
std::vector<Unextractable> FindUnextractable(const std::vector<uint8_t>& bytes);
