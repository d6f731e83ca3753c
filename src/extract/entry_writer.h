// Writing one entry's output file: the stored copy, or the inflater.
#pragma once

#include "package/run_state.h"

// A file entry as the entry writer takes it.
struct EntryFile {
  i64 dataPosition;     // where its data starts in the open volume, behind any encryption header
  i64 compressedSize;   // the bytes of its data (ignored when run.sizeKnown is 0)
  u16 method;           // 0 is copied, any other is inflated
  i32 encrypted;        // an EntryCipher: decrypted with the keys the password check left
  u16 aesVersion;       // AES entries: 1 (AE-1) or 2 (AE-2, whose CRC-32 is not kept)
  u32 crc;              // the CRC-32 its data must decode to (not for AE-2)
  u64 size;             // its declared (uncompressed) size
  u16 dosDate;          // when it was last written, DOS packed, local time
  u16 dosTime;
  u32 attributes;       // the DOS attributes the file gets once whole
  u32 folderAttributes; // of the folder holding it, just looked at; kNoAttributes to look
};

// What WriteEntry made of the entry.
enum EntryWritten {
  kFileFailed = 0,      // not created, not all written, or the run stopped
  kFileWhole = 1,       // all written, and it decoded to its CRC-32
  kFileNotItsData = 2,  // all decoded, but not to its CRC-32 or its AES code: damage, or a wrong password
};

// Creates the file at path (its folders first) and writes the entry's data
// into it; a file that comes out whole gets the entry's time and
// attributes. An AES entry's authentication code, which follows its
// data, is checked before the file counts as whole. The CRC-32 of what was written is in run.outputCrc
// (pre-inverted) afterwards. With run.verifyOnly the data is decoded and
// checked, and no file is created. The identity of a file written whole
// is in run.outputIdentity when run.outputIdentified. An EntryWritten: kFileWhole only when
// run.abortFlag is clear; on kFileFailed run.abortFlag is set when the run
// must stop; a file it created and that did not come out whole is deleted
// again. A create or write that failed leaves its outcome in
// run.outputFailed and the system's reason in run.systemError; data past
// the declared size fails the entry before more than that size is written
// (kEntryOverrun), unless the size may have wrapped past 4 GiB.
int WriteEntry(const char* path, const EntryFile& file);
