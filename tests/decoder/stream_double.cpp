#include "stream_double.h"

#include <string.h>

#include "input/archive_reads.h"
#include "input/input_stream.h"
#include "output/output.h"

TestInput testInput;
TestOutput testOutput;

void BeginTestEntry(const std::string& data, long limit, bool encrypted) {
  ResetRun();
  testInput = TestInput();
  testInput.data = data;
  testOutput = TestOutput();
  BeginEntryInput(limit < 0 ? (i32)data.size() : (i32)limit, encrypted);
}

// The archive read under the entry stream: -1 at once when the run is
// stopped, at the end of the data, or where a failure is planted.
i32 ReadArchive(void* buffer, i32 count) {
  if (run.abortFlag) return -1;
  size_t n = testInput.data.size() - testInput.served;
  if (n > (size_t)count) n = (size_t)count;
  if (n > testInput.readSize) n = testInput.readSize;
  if (n == 0 || testInput.served + n > testInput.failAt) return -1;
  memcpy(buffer, testInput.data.data() + testInput.served, n);
  testInput.served += n;
  testInput.reads++;
  return (i32)n;
}

int WriteOutputAt(const u8* buffer, i32 offset, i32 count) {
  int call = (int)testOutput.writes.size();
  testOutput.writes.push_back({offset, count, testInput.served});
  if ((size_t)offset != testOutput.bytes.size()) testOutput.outOfOrder = true;
  if (call == testOutput.abortAt) run.abortFlag = 1;
  if (call == testOutput.failAt) return 0;
  testOutput.bytes.append((const char*)buffer, (size_t)count);
  return 1;
}

std::vector<size_t> ServedAtEachWrite() {
  std::vector<size_t> served;
  for (const TestWrite& w : testOutput.writes) served.push_back(w.served);
  served.push_back(testInput.served);
  return served;
}

bool ReadsAsNeeded(const std::vector<size_t>& byteAtATime, const std::vector<size_t>& served,
                   size_t readSize, size_t size) {
  if (served.size() != byteAtATime.size()) return false;
  for (size_t i = 0; i < served.size(); i++) {
    size_t expected = (byteAtATime[i] + readSize - 1) / readSize * readSize;
    if (served[i] != (expected < size ? expected : size)) return false;
  }
  return true;
}

// Under AddressSanitizer, fresh allocations are filled with garbage
// (0xbe), all of them, so that nothing passes by relying on zeroed memory.
extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=1048576"; }
