// Making a package: the stub, the settings block, then the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "folder_pack.h"

// How ksfx pack reads its inputs.
enum class InputKind {
  kAuto,     // one input that is a ZIP archive is packed as it is; else files and folders
  kZip,      // --zip: the one input is a ZIP archive
  kFiles,    // --no-zip: files and folders, whatever they hold
};

struct PackOptions {
  std::vector<std::string> inputs;   // what ksfx pack was given
  InputKind inputKind = InputKind::kAuto;
  FolderPackOptions files;           // how files and folders become the archive
  std::string filesOnly;             // the first option given that applies to files and folders only
  bool launchExternal = false;       // --launch names a program of the system, not an entry
  std::string archive;          // the ZIP archive to pack (Pack of bytes: their name)
  std::string out;              // the package to write
  std::string stub;             // the stub; empty: the one FindStub finds
  std::string caption;          // the four strings, in UTF-8
  std::string description;
  std::string folder;
  std::string launch;
  bool confirmOverwrite = false;
  bool temp = false;            // extract below TEMP, run the launch command there, remove it all
  bool admin = false;           // the package asks for administrator rights when it starts
  bool force = false;           // pack entries the stub cannot extract (zip_check.h), warning of each
  // Largest size of one volume file in bytes; 0: a single-volume package.
  uint64_t volumeSize = 0;
};

// The size of one floppy disk's volume (--floppy).
const uint64_t kFloppyVolumeSize = 1457664;

// "1457664", "1400k", "2M" (k = 1024, M = 1024 * 1024) as bytes; false when
// text is no such size.
bool ParseVolumeSize(const std::string& text, uint64_t& size);

// The name of volume number (2, 3, ...) of a package named out: NAME-N.EXT,
// so that it shares the first and last four characters of out's file name
// (the stub finds its volumes by them).
std::string VolumeFileName(const std::string& out, unsigned number);

// The continuation volumes that an earlier pack under the name out left
// beside it (NAME-N.EXT, for every N from 2, holding the prefix of volume
// N): never inputs of a pack to out, which replaces or removes them.
std::vector<std::string> EarlierVolumes(const std::string& out);

// Whether the file at path begins as a continuation volume (2, 3, ...) of a
// package: a prefix of zeros but for the volume tag, which holds its
// number, and the continuation size. Its number in number.
bool ReadVolumePrefix(const std::string& path, unsigned& number);

// The name of the package whose volume number `number` is named volume
// (VolumeFileName's inverse): set.exe for set-2.exe; empty when volume
// has no such name.
std::string FirstVolumeName(const std::string& volume, unsigned number);

// What Pack did besides writing the package.
struct PackReport {
  std::vector<std::string> removed;    // stale volumes of an earlier pack, removed
  std::vector<std::string> warnings;   // with force: the entries the stub cannot extract ("NAME: REASON")
  std::vector<std::string> names;      // the names of the archive's entries
  uint64_t entriesSize = 0;            // the entries' sizes, uncompressed
  uint64_t packageSize = 0;            // the bytes of every file written, the stub's too
  size_t volumes = 0;                  // the files written: 1, or the volumes of a set
};

// Writes the package of the ZIP archive at options.archive (with
// volumeSize, its volume files), reading the archive in ranges and
// writing each file as it goes, or nothing at all: on failure gives false
// with a one-line reason in error, and no file has been written. An output
// that is the archive or the stub itself (however named, or through a
// link) is refused. Continuation volumes of an earlier pack under the same
// name that lie beyond the new set's last (NAME-N.EXT holding the prefix
// of volume N) are removed, so that no set mixes two packs; their names go
// to report->removed. An archive holding entries the stub cannot extract
// is refused, error then holding one line for each ("NAME: REASON") and a
// last line saying so; with options.force it is packed, and those lines go
// to report->warnings.
bool Pack(const PackOptions& options, std::string& error, PackReport* report = nullptr);

// Pack of the ZIP archive at path (one the packer made, in a file of its
// own); options.archive names it in the reasons (and may be empty).
bool Pack(const PackOptions& options, const std::string& path, std::string& error, PackReport* report = nullptr);
