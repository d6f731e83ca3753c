// The ZIP archive that ksfx pack makes of files and folders: scanned,
// compressed on all processors, written in byte order of the names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "folder_scan.h"

struct PackProgress {
  size_t files = 0, totalFiles = 0;        // files read and compressed
  uint64_t bytes = 0, totalBytes = 0;      // their bytes (--best counts each byte twice)
};

// The cipher of -p: WinZip's AES (256 or 128-bit keys), or the traditional
// ZIP encryption for tools that read nothing else.
enum class Encryption { kAes256, kAes128, kZipCrypto };

struct FolderPackOptions {
  ScanOptions scan;
  int level = 9;              // 0 stores every entry; 1 to 12 libdeflate's levels
  bool best = false;          // level 12, and Zopfli where it gives the shorter stream
  unsigned jobs = 0;          // threads; 0: one a processor
  std::string password;       // empty: no encryption; else the password, in UTF-8 for AES,
                              // its ANSI bytes for the traditional cipher
  Encryption encryption = Encryption::kAes256;
  std::function<void(const PackProgress&)> progress;   // called on the calling thread; may be empty
};

// The archive of inputs in zip. An entry that does not shrink is stored. The same inputs give the same
// bytes, whatever the number of threads, but for the random bytes of
// encrypted entries. False, with a one-line reason, when ScanInputs
// refuses the inputs, a file cannot be read, or the archive would not fit
// a package.
bool MakeFolderArchive(const std::vector<std::string>& inputs, const FolderPackOptions& options,
                       std::vector<uint8_t>& zip, std::string& error);
