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

// Where ksfx pack writes the archive of files and folders, beside the
// package (the package's name with this suffix), before it packs it.
const char kArchiveSuffix[] = ".ksfx-archive";

// Writes the archive of inputs to the file at path, entry by entry, in
// memory bounded by a few pieces a thread whatever the files' sizes. An
// entry that does not shrink is stored. The same inputs give the same
// bytes, whatever the number of threads, but for the random bytes of
// encrypted entries. False, with a one-line reason and no file at path,
// when ScanInputs refuses the inputs, a file cannot be read, or the file
// at path cannot be written (named shown: the package it is for).
bool MakeFolderArchive(const std::vector<std::string>& inputs, const FolderPackOptions& options,
                       const std::string& path, const std::string& shown, std::string& error);

// The bytes of the file of source, as the scan found it. False, with a
// one-line reason, when it cannot be opened or read (the system's reason),
// when its size or modification time is no longer what the scan found
// (it changed, and its entry would mix two contents), or when it holds
// more than its size (a file the system makes as it is read, as in /proc).
bool ReadSource(const SourceEntry& source, std::vector<uint8_t>& bytes, std::string& error);
