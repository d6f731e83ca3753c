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
// Expects entryCount and totalSize 0.
void SummarizeArchive();

// The offset of the end record nearest run.archiveEnd in run.archiveFile,
// or -1.
i32 FindEndRecord();
