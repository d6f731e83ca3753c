// Writing one entry's output file: the stored copy, or the inflater.
#pragma once

#include "package/run_state.h"

// Creates the file at path (its folders first) and writes the entry's data
// into it: the data starts at dataPosition of the open volume (behind any
// encryption header) and holds compressedSize bytes (ignored when
// run.sizeKnown is 0); method 0 is copied, any other is inflated; encrypted
// data is decrypted with the keys the password check left. The CRC-32 of
// what was written is in run.outputCrc (pre-inverted) afterwards. With
// run.verifyOnly the data is decoded and checked, and no file is created.
// 1 when the file was created and all of its data written, and
// run.abortFlag is clear; else 0 (run.abortFlag set when the run must stop),
// and a file it created is deleted again. A create or write that failed
// leaves its outcome in run.outputFailed and the system's reason in
// run.systemError.
int WriteEntry(const char* path, i32 dataPosition, u16 method, i32 compressedSize, i32 encrypted);
