// In-memory stand-ins beneath the inflater: the archive read that the real
// entry stream refills from (ReadArchive) and the output file
// (WriteOutputAt). Shared by the inflater's tests and fuzz targets; plain
// C++ without a test framework.
#pragma once

#include <string>
#include <vector>

#include "package/run_state.h"

// The archive bytes of one entry, served to the entry stream's refills.
struct TestInput {
  std::string data;       // what the archive holds from the entry's data on
  size_t served = 0;      // bytes handed to refills so far
  size_t readSize = 5000; // at most this many bytes per read (a volume's end gives fewer)
  size_t failAt = ~(size_t)0;  // a read that would go past this many bytes fails
  int reads = 0;          // reads made
};

struct TestWrite {
  int offset;
  int count;
  size_t served;  // input bytes handed to refills before the write
};

// What the inflater wrote.
struct TestOutput {
  std::string bytes;                // bytes written, in offset order
  std::vector<TestWrite> writes;    // every call, in order
  int failAt = -1;                  // the call with this index fails (returns 0)
  int abortAt = -1;                 // the call with this index sets run.abortFlag
  bool outOfOrder = false;          // a write did not start where the last ended
};

extern TestInput testInput;
extern TestOutput testOutput;

// Resets run, the input and the output, and begins the entry stream on
// data (BeginEntryInput): bounded at limit (the data's size when negative),
// decrypted with the keys as they stand when encrypted.
void BeginTestEntry(const std::string& data, long limit = -1, bool encrypted = false);

// The bytes served to refills before each write of the last decoding, and
// after it.
std::vector<size_t> ServedAtEachWrite();

// True when a decoding in reads of readSize bytes read where one in reads
// of a byte read (served, from ServedAtEachWrite): a decoder that fetches
// each byte at the moment its bits are needed. Before each write and at
// the end, that count of bytes rounded up to whole reads, short of the
// data's size.
bool ReadsAsNeeded(const std::vector<size_t>& byteAtATime, const std::vector<size_t>& served,
                   size_t readSize, size_t size);
