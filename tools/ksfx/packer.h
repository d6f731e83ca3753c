// Making a package: the stub, the settings block, then the archive.
#pragma once

#include <string>

struct PackOptions {
  std::string archive;          // the ZIP archive to pack
  std::string out;              // the package to write
  std::string stub;             // the stub; empty: the one of this build
  std::string caption;          // the four strings, in UTF-8
  std::string description;
  std::string folder;
  std::string launch;
  bool confirmOverwrite = false;
};

// Writes the package, or nothing at all: on failure gives false with a
// one-line reason in error, and out does not exist.
bool Pack(const PackOptions& options, std::string& error);

// The stub of this build: beside the running tool, or in the Windows build
// folder beside it (build/win32 next to build/native). Empty if none is found.
std::string DefaultStubPath();
