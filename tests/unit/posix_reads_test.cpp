// The POSIX platform's reads of a file opened for reading: whatever mix of
// reads, positioned reads and seeks, each gives what the system calls give
// on the file itself (read-ahead must never show).
#include <algorithm>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "support/fixtures.h"

namespace {

const int kBuffer = 64 * 1024;   // the read-ahead's piece, to place cases at its edges

// What a read of a regular file gives: the bytes from at, short at its end.
std::string Expected(const std::string& file, int64_t at, int count) {
  if (at >= (int64_t)file.size()) return "";
  return file.substr((size_t)at, (size_t)std::min<int64_t>(count, (int64_t)file.size() - at));
}

// One call on the handle, checked against the file's content; position is
// where the model says a read goes on.
struct Step {
  enum Kind { kRead, kReadAt, kSeek, kSeekEnd, kSeekCurrent } kind;
  int64_t offset;
  int count;
};

void Apply(int handle, const std::string& file, const Step& step, int64_t* position) {
  std::vector<char> got((size_t)std::max(step.count, 1), '\x5A');
  switch (step.kind) {
    case Step::kRead: {
      std::string want = Expected(file, *position, step.count);
      int n = PlatformRead(handle, got.data(), step.count);
      ASSERT_EQ(n, step.count <= 0 ? 0 : (int)want.size());
      EXPECT_EQ(std::string(got.data(), (size_t)std::max(n, 0)), want.substr(0, (size_t)std::max(n, 0)));
      *position += std::max(n, 0);
      break;
    }
    case Step::kReadAt: {
      int n = PlatformReadAt(handle, (int32_t)step.offset, got.data(), step.count);
      if (step.offset < 0) {
        EXPECT_EQ(n, -1);
        break;
      }
      std::string want = step.count <= 0 ? "" : Expected(file, step.offset, step.count);
      ASSERT_EQ(n, (int)want.size());
      EXPECT_EQ(std::string(got.data(), (size_t)n), want);
      break;
    }
    case Step::kSeek: {
      int32_t at = PlatformSeek(handle, (int32_t)step.offset, kSeekBegin);
      EXPECT_EQ(at, step.offset < 0 ? -1 : step.offset);
      if (step.offset >= 0) *position = step.offset;
      break;
    }
    case Step::kSeekEnd: {
      int32_t at = PlatformSeek(handle, (int32_t)step.offset, kSeekEnd);
      int64_t want = (int64_t)file.size() + step.offset;
      EXPECT_EQ(at, want < 0 ? -1 : want);
      if (want >= 0) *position = want;
      break;
    }
    case Step::kSeekCurrent: {
      int32_t at = PlatformSeek(handle, (int32_t)step.offset, kSeekCurrent);
      int64_t want = *position + step.offset;
      EXPECT_EQ(at, want < 0 ? -1 : want);
      if (want >= 0) *position = want;
      break;
    }
  }
}

class PosixReadsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    file = TestContent(3 * kBuffer + 1234, 5, false);
    WriteFile(Path("data.bin"), file);
  }
  std::string file;
};

TEST_F(PosixReadsTest, EachMixOfCallsGivesTheFilesBytes) {
  using S = Step;
  const int end = 3 * kBuffer + 1234;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"pieces running across buffer edges",
       {{S::kRead, 0, 5000}, {S::kRead, 0, kBuffer}, {S::kRead, 0, 5000}, {S::kRead, 0, 70000}}},
      {"a short read at the end, then nothing",
       {{S::kSeek, end - 100, 0}, {S::kRead, 0, 5000}, {S::kRead, 0, 5000}, {S::kRead, 0, 1}}},
      {"positioned reads leave the position as it was",
       {{S::kRead, 0, 10}, {S::kReadAt, end - 46, 46}, {S::kReadAt, 100000, 30}, {S::kRead, 0, 20}}},
      {"headers far off between pieces of data",
       {{S::kSeek, 70000, 0}, {S::kRead, 0, 5000}, {S::kReadAt, end - 500, 46}, {S::kRead, 0, 5000},
        {S::kReadAt, end - 454, 20}, {S::kReadAt, 12, 30}, {S::kRead, 0, 5000}}},
      {"seeks back into what was read and beyond the end",
       {{S::kRead, 0, 9000}, {S::kSeek, 3, 0}, {S::kRead, 0, 8}, {S::kSeek, end + 10, 0},
        {S::kRead, 0, 5}, {S::kSeek, 0, 0}, {S::kRead, 0, 4}}},
      {"seeks from the end give the length and move the reads",
       {{S::kSeekEnd, 0, 0}, {S::kRead, 0, 9}, {S::kSeekEnd, -7, 0}, {S::kRead, 0, 100},
        {S::kSeekEnd, -(int64_t)end - 1, 0}, {S::kRead, 0, 3}}},
      {"seeks from the position read ahead of gives where the reads are",
       {{S::kRead, 0, 5000}, {S::kSeekCurrent, 0, 0}, {S::kSeekCurrent, 100, 0}, {S::kRead, 0, 10},
        {S::kSeekCurrent, -6000, 0}, {S::kSeekCurrent, -10, 0}, {S::kRead, 0, 20}}},
      {"calls that read nothing or are refused",
       {{S::kRead, 0, 0}, {S::kRead, 0, -5}, {S::kReadAt, -1, 10}, {S::kReadAt, 5, 0},
        {S::kSeek, -1, 0}, {S::kRead, 0, 6}, {S::kReadAt, end, 10}, {S::kReadAt, end - 1, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int handle = PlatformOpenRead(Path("data.bin").c_str());
    ASSERT_GE(handle, 0);
    int64_t position = 0;
    for (size_t i = 0; i < c.steps.size(); i++) {
      SCOPED_TRACE(i);
      Apply(handle, file, c.steps[i], &position);
    }
    PlatformClose(handle);
  }
}

// Many handles open at once (more than get read-ahead), each read in turn
// with seeded calls of every kind.
TEST_F(PosixReadsTest, HandlesOpenTogetherKeepTheirOwnPlaces) {
  const int kHandles = 12;
  int handles[kHandles];
  int64_t positions[kHandles] = {};
  for (int& h : handles) {
    h = PlatformOpenRead(Path("data.bin").c_str());
    ASSERT_GE(h, 0);
  }
  std::mt19937 random(7);
  const int sizes[] = {1, 46, 5000, 30000, kBuffer - 1, kBuffer, kBuffer + 1, 200000};
  for (int i = 0; i < 3000; i++) {
    SCOPED_TRACE(i);
    int which = (int)(random() % kHandles);
    Step step{(Step::Kind)(random() % 5), (int64_t)(random() % (file.size() + 100)), sizes[random() % 8]};
    if (step.kind == Step::kSeekEnd) step.offset = -(step.offset % 3000);
    if (step.kind == Step::kSeekCurrent) step.offset = step.offset % 20000 - 10000;
    Apply(handles[which], file, step, &positions[which]);
    if (HasFatalFailure()) break;
  }
  for (int h : handles) PlatformClose(h);
}

// A failing system read is a failed read, at a position and at an offset.
TEST_F(PosixReadsTest, AFailingSystemReadGivesMinusOne) {
  int handle = PlatformOpenRead(Path("data.bin").c_str());
  ASSERT_GE(handle, 0);
  close(handle);   // the descriptor goes behind the platform's back: every read fails
  char buffer[100];
  EXPECT_EQ(PlatformRead(handle, buffer, sizeof buffer), -1);
  EXPECT_EQ(PlatformReadAt(handle, 10, buffer, sizeof buffer), -1);
  PlatformClose(handle);
}

// A handle number used again after a close reads the new file, not what
// was read ahead of the old one.
TEST_F(PosixReadsTest, AReopenedHandleReadsTheNewFile) {
  int first = PlatformOpenRead(Path("data.bin").c_str());
  ASSERT_GE(first, 0);
  char buffer[16];
  ASSERT_EQ(PlatformRead(first, buffer, sizeof buffer), (int)sizeof buffer);
  PlatformClose(first);
  WriteFile(Path("other.bin"), "a different file");
  int second = PlatformOpenRead(Path("other.bin").c_str());
  ASSERT_EQ(second, first);   // the lowest free descriptor comes back
  ASSERT_EQ(PlatformRead(second, buffer, sizeof buffer), 16);
  EXPECT_EQ(std::string(buffer, 16), "a different file");
  PlatformClose(second);
}

}  // namespace
