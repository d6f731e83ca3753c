// The entries of a package as its headers describe them, read the way the
// stub reads them: a single-volume package through its central directory,
// a multi-volume set by scanning its volumes for local headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/entry_header.h"

struct PackageEntry {
  std::string name;        // the name it is written under, as UTF-8 text (NameText), '/' separated
  uint32_t size = 0;       // uncompressed
  uint32_t compressedSize = 0;   // encryption header included
  uint16_t method = 0;     // 0 stored, 8 deflated
  uint16_t dosDate = 0, dosTime = 0;
  uint32_t attributes = 0; // DOS attributes; the folder bit set for every folder
  bool encrypted = false;
  int volume = 1;          // the volume its local header lies in
};

// The name an entry is written under, as the engine composes it
// (ComposeEntryName, here with no bound on its length) from its header,
// the stored name and the extra field, as UTF-8 text: '/' separated, with
// a '/' at its end when it ended in a separator. Bytes that are not UTF-8
// (of a UTF-8 name that is passed over for them, or of a legacy name kept
// as its bytes) are shown as U+FFFD, one for each. *composed, when given,
// says what the engine made of it.
std::string NameText(const EntryHeader& header, const std::string& raw, const std::string& extra,
                     ComposedName* composed = nullptr);

// The entries of the package open in run (OpenPackage done): the records the
// summary could read of a single-volume package. A header that cannot be
// read ends the list and marks the package damaged (run.archiveDamaged).
std::vector<PackageEntry> DirectoryEntries();

// The entries of the multi-volume set open in run, found by scanning from
// the data start through every volume; run in the package's folder, where
// the volumes are looked for (RunInPackageFolder). A volume that cannot be
// had ends the scan with run.abortFlag set; a scan that ends on its own with
// another count than the last volume's end record lists marks the set
// damaged (kDamageVolumes), as an extraction run does.
std::vector<PackageEntry> ScannedEntries();

// "RHSDA" with '-' for each attribute not set: read-only, hidden, system,
// folder, archive.
std::string AttributeLetters(uint32_t attributes);

// "YYYY-MM-DD" and "HH:MM:SS" of the DOS fields.
std::string DosDateText(uint16_t date);
std::string DosTimeText(uint16_t time);
