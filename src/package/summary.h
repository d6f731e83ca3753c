// The archive summary of a single-volume package: entry count, total size,
// the central directory's offset and the package file's length.
#pragma once

#include "package/run_state.h"

// Finds the end record by searching backwards from run.archiveEnd (the end
// of the file, or of its signed part: FindSignedPart has set it) and walks
// the central directory by its record lengths, reading nothing at or past
// run.archiveEnd. Results go to run.entryCount (the records the walk could read),
// run.totalSize, run.directoryOffset and run.archiveDamaged: without a
// usable end record the others stay 0 and the package is damaged
// (kDamageNoEndRecord); a directory that the walk cannot read to its end,
// or whose records end before its size says, is damaged (kDamageDirectory).
// Values the end record marks as deferred come from the ZIP64 end record
// (ReadEndDirectory); a locator that points to none leaves the directory
// damaged (kDamageDirectory), listing nothing.
// Expects entryCount and totalSize 0.
void SummarizeArchive();

// The offset of the end record nearest run.archiveEnd in run.archiveFile,
// or -1.
i64 FindEndRecord();

// The central directory as an end record describes it.
struct EndDirectory {
  u64 count, size, offset;
};

// Reads the end record at `at` (FindEndRecord): 1 with its values in
// *directory; when it marks one as deferred, all three from the ZIP64 end
// record that the ZIP64 end locator in front of it points to (without a
// locator a marker is taken as the value). 0 when the record cannot be read whole; 2
// when the locator points to no ZIP64 end record (a damaged directory).
int ReadEndDirectory(i64 at, EndDirectory* directory);
