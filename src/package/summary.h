// The archive summary of a single-volume package: entry count, total size,
// the central directory's offset and the package file's length.
#pragma once

// Finds the end record by searching backwards from the end of run.archiveFile
// and walks the central directory by its record lengths. Results go to
// run.archiveEnd, run.entryCount, run.totalSize and run.directoryOffset;
// without a usable end record they stay 0. Expects entryCount and totalSize 0.
void SummarizeArchive();
