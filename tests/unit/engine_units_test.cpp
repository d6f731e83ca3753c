// The smaller units of the engine on their own: entry-name checks, folder
// creation, the per-mille, the output accounting and the input stream.
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <sys/stat.h>

#include "extract/entry_names.h"
#include "extract/folders.h"
#include "frontend/services.h"
#include "output/output.h"
#include "input/archive_reads.h"
#include "input/input_stream.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "support/faults.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/zip_builder.h"

namespace {

TEST(IsSafeEntryName, NamesWindowsResolvesOutsideOrToADeviceArePassedOver) {
  struct Case {
    const char* name;
    int safe;
  } cases[] = {
      {"a.txt", 1}, {"sub\\a.txt", 1}, {".\\a.txt", 1}, {"sub\\\\a.txt", 1}, {"\\abs\\a.txt", 1},
      {"..a\\b..c", 1}, {"CONSOLE.txt", 1}, {"COM10", 1}, {"LPT", 1}, {"NULL", 1}, {"sub\\.hidden", 1},
      {"", 0}, {"..", 0}, {"..\\a.txt", 0}, {"sub\\..\\..\\a.txt", 0}, {"sub\\..", 0},
      {"...\\a.txt", 0}, {".. \\a.txt", 0}, {". \\a.txt", 0}, {" \\a.txt", 0},
      {"C:\\x.txt", 0}, {"a.txt:stream", 0}, {"sub\\c:", 0},
      {"a\x01.txt", 0}, {"tab\there", 0}, {"new\nline", 0},
      {"NUL", 0}, {"nul.txt", 0}, {"sub\\Con", 0}, {"PRN.tar.gz", 0}, {"aux", 0},
      {"COM0", 0}, {"com9.log", 0}, {"LPT1", 0}, {"lpt5.txt", 0}, {"CONIN$", 0}, {"conout$.x", 0},
      {"NUL .txt", 0}, {"nul ", 0},
      // The superscript digits one to three of Windows-1252 number ports too.
      {"COM\xB9", 0}, {"com\xB2.txt", 0}, {"sub\\LPT\xB3", 0}, {"lpt\xB9.log", 0},
      {"COM\xB4", 1}, {"LPT\xBD", 1}, {"COM\xB9\xB9", 1},
      // Two bytes that spell a superscript in UTF-8 are two letters here.
      {"COM\xC2\xB9", 1},
      // Windows drops a trailing dot or space, and refuses < > " | ? *.
      {"trail.", 0}, {"blank ", 0}, {"sub.\\a.txt", 0}, {"sub \\a.txt", 0}, {"a.b.", 0},
      {"a<b", 0}, {"a>b", 0}, {"say\"so\"", 0}, {"a|b", 0}, {"what?", 0}, {"*.txt", 0},
      {" lead", 1}, {".\\x", 1}, {"x.y", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeEntryName(c.name, 0), c.safe) << "'" << c.name << "'";
}

// The second argument tells how the bytes are to be read, and it turns results round: COM followed
// by byte B9 is refused with 0 and accepted with 1, and COM followed by C2 B9 the other way about.
TEST(IsSafeEntryName, UTF8NamesGetTheSameChecksWithTheirOwnSuperscripts) {
  struct Case {
    const char* name;
    int safe;
  } cases[] = {
      {"caf\xC3\xA9\\na\xC3\xAFve.txt", 1}, {"\xCE\xB1\xCE\xB2\\\xF0\x9F\x98\x80.txt", 1},
      {"\xCE\xB1\\..\\..\\x", 0}, {"\xE6\x97\xA5\\NUL.txt", 0}, {"COM1", 0}, {"\xD0\xB6:ads", 0},
      {"\xD0\xB6\\. \\x", 0}, {"\xD0\xB6\x01", 0},
      // U+00B9, U+00B2 and U+00B3 number ports as their one-byte forms do.
      {"COM\xC2\xB9", 0}, {"lpt\xC2\xB2.txt", 0}, {"sub\\LPT\xC2\xB3", 0},
      {"COM\xC2\xB4", 1}, {"COM\xC2\xB9\xC2\xB9", 1}, {"COM\xC3\xB9", 1},
      // A Windows-1252 superscript is no character of UTF-8.
      {"COM\xB9", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeEntryName(c.name, 1), c.safe) << "'" << c.name << "'";
}

// A character as UTF-8, and as UTF-16 units.
std::string Utf8Of(u32 c) {
  std::string s;
  if (c < 0x80) return s += (char)c;
  if (c < 0x800) return s += {(char)(0xC0 | c >> 6), (char)(0x80 | (c & 0x3F))};
  if (c < 0x10000) return s += {(char)(0xE0 | c >> 12), (char)(0x80 | (c >> 6 & 0x3F)), (char)(0x80 | (c & 0x3F))};
  return s += {(char)(0xF0 | c >> 18), (char)(0x80 | (c >> 12 & 0x3F)), (char)(0x80 | (c >> 6 & 0x3F)),
               (char)(0x80 | (c & 0x3F))};
}
std::u16string Utf16Of(u32 c) {
  if (c < 0x10000) return std::u16string(1, (char16_t)c);
  return {(char16_t)(0xD800 + ((c - 0x10000) >> 10)), (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF))};
}
std::u16string Folded(const std::string& name) {
  uint16_t units[64];
  int n = PlatformFoldName(name.c_str(), units, 64);
  return n < 0 ? u"<too long>" : std::u16string(units, units + n);
}

// glibc's towlower, a table of its own, as the oracle: every letter and its
// lower case fold alike, in every script.
TEST(PlatformFoldName, EveryLetterFoldsAsItsLowerCase) {
  ASSERT_TRUE(setlocale(LC_CTYPE, "C.UTF-8"));
  int pairs = 0;
  for (u32 c = 0; c < 0x20000; c++) {
    u32 lower = (u32)towlower((wint_t)c);
    // Dotted capital I lowers to i, but folds to nothing else (Windows,
    // too, keeps İ and i apart); dotless i folds to i, as Windows upcases
    // both to I.
    if (lower == c || c == 0x130) continue;
    pairs++;
    EXPECT_EQ(Folded(Utf8Of(c)), Folded(Utf8Of(lower))) << std::hex << c;
  }
  EXPECT_GT(pairs, 1300);   // the oracle knows the scripts beyond Latin-1, Greek and Cyrillic
  struct Case {
    u32 c, folded;
  } cases[] = {{'A', 'a'}, {'a', 'a'}, {0x141, 0x142}, {0x152, 0x153}, {0xFF21, 0xFF41}, {0x3A3, 0x3C3},
               {0x3C2, 0x3C3}, {0x212A, 'k'}, {0x17F, 's'}, {0x10400, 0x10428}, {0x1E900, 0x1E922},
               {0xDF, 0xDF}, {0x130, 0x130}, {0x131, 'i'}, {'1', '1'}, {0x10FFFF, 0x10FFFF}};
  for (const Case& c : cases) EXPECT_EQ(Folded(Utf8Of(c.c)), Utf16Of(c.folded)) << std::hex << c.c;
  // Bytes that are no UTF-8 stay apart from every text, and from each other.
  EXPECT_EQ(Folded("\xC0x"), (std::u16string{0xDCC0, 'x'}));
  EXPECT_NE(Folded("\xC3\x80"), Folded("\xC0\x80"));   // À, and an overlong form
  EXPECT_EQ(Folded(std::string(100, 'a')), u"<too long>");
}

// Each part between separators has to be empty or a single dot. One part with another character,
// as in "a\.", makes it an ordinary name.
TEST(NamesTheDestination, OnlyDotsAndSeparatorsNameTheFolderItself) {
  struct Case {
    const char* name;
    int itself;
  } cases[] = {{".", 1}, {".\\", 1}, {".\\.", 1}, {"\\\\", 1}, {"a", 0}, {".\\a", 0}, {"a\\.", 0}, {".a", 0}};
  for (const Case& c : cases) EXPECT_EQ(NamesTheDestination(c.name), c.itself) << "'" << c.name << "'";
}

class EngineUnitTest : public EngineTest {};

TEST_F(EngineUnitTest, NoEntryNameOfTheUnsafeFormsCreatesAnythingOutsideTheDestination) {
  ZipBuilder zip;
  const char* names[] = {"../escaped.txt", "sub/../../escaped2.txt", ".../x.txt", "a/.. /b.txt",
                         "c:/x.txt",        "NUL.txt",                "con",       "lpt1/x.txt",
                         "x\x01y",          "a.txt:ads",              "inside.txt"};
  for (const char* name : names) zip.Add(name, "data");
  zip.Add("../evil/", "").externalAttributes = 0x10;
  // The destination lies one level down inside the scratch folder, so a file that climbed out of
  // it, such as box/escaped.txt, would still show in the listing below.
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("box/out"))), 0);
  WriteFile(Path("built.zip"), zip.Build());
  PackOrFail(Path("built.zip"), Path("box/package.exe"));
  RunExtraction(Path("box/package.exe"), Path("box/out"));
  // Refused names are passed over without a retry question, and the run still counts as finished.
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
  EXPECT_TRUE(ui.CallsStartingWith("AskRetry").empty());
  std::string listing;
  Shell("cd " + Quote(Path("")) + " && find . | sort", &listing);
  EXPECT_EQ(listing, ".\n./box\n./box/out\n./box/out/inside.txt\n./box/package.exe\n./built.zip\n");
}

// A folder entry that cannot be made, a file standing in its place, fails
// with the system's reason and its retry question; the next one is made.
TEST_F(EngineUnitTest, AFolderEntryThatCannotBeMadeFails) {
  ZipBuilder zip;
  zip.Add("taken/", "").externalAttributes = 0x10;
  zip.Add("fresh/", "").externalAttributes = 0x10;
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("out"))), 0);
  WriteFile(Path("out/taken"), "a file");
  WriteFile(Path("built.zip"), zip.Build());
  PackOrFail(Path("built.zip"), Path("package.exe"));
  ui.answers = {"no"};
  RunExtraction(Path("package.exe"), Path("out"));
  EXPECT_EQ(ui.outcomes, (std::vector<int>{kEntryNotCreated, kEntryWritten}));
  EXPECT_EQ(run.systemError, (u32)EEXIST);
  EXPECT_EQ(ui.CallsStartingWith("AskRetry").size(), 1u);
  EXPECT_EQ(ReadFile(Path("out/taken")), "a file");
  struct stat st;
  EXPECT_TRUE(stat(Path("out/fresh").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The last part of the path is taken as the file's own name, so Out and sub are made but dir is
// not.
TEST_F(EngineUnitTest, CreateParentFoldersMakesEveryFolderAboveThePath) {
  std::string base = EnginePath(dir);
  CreateParentFolders((base + "\\Out\\sub\\dir").c_str(), kNoAttributes);
  struct stat st;
  EXPECT_EQ(stat((dir + "/Out/sub").c_str(), &st), 0);
  EXPECT_NE(stat((dir + "/Out/sub/dir").c_str(), &st), 0);
  CreateParentFolders("C:\\a.txt", kNoAttributes);   // nothing to create behind the root
  EXPECT_FALSE(Exists("C:"));
}

// The result is 1 only when this call made the last folder. The rows depend on their order: the
// second repeats the first path and gets 0 because the folder is there by then.
TEST_F(EngineUnitTest, CreateFolderTreeReportsTheLastFolder) {
  struct Case {
    std::string path;
    int created;
    const char* made;   // a folder that exists afterwards
  } cases[] = {
      {dir + "/A/B/C", 1, "A/B/C"},
      {dir + "/A/B/C", 0, "A/B/C"},          // exists already
      {dir + "\\D\\E\\", 0, "D/E"},          // trailing separator: made as a parent first
      {dir + "/F\\G", 1, "F/G"},             // either separator
      {"C:\\", 0, nullptr},
      {"ab", 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFolderTree(c.path.c_str()), c.created) << c.path;
    if (c.made) {
      EXPECT_TRUE(Exists(dir + "/" + c.made)) << c.path;
    }
  }
}

// The quotient is cut toward zero: 1234567 * 1000 / 5000000 is 246.9 and gives 246, and -5 of
// 2000000 gives 0. A total of 0 gives 0 instead of a division. For 3000000 of 1000000 the product
// is 3,000,000,000, too large for a signed 32-bit integer, yet 3000 is expected.
TEST(PerMille, KeepsTheDefinedResultsAndNeverTraps) {
  struct Case {
    i32 done, total, expected;
  } cases[] = {
      {1000000, 2500000, 400}, {250000, 1000000, 250}, {1000001, 1000001, 1000}, {1234567, 5000000, 246},
      {5, 0, 0},               {0, 100, 0},            {50, 100, 500},          {100, 100, 1000},
      // Undefined in 32 bits (product overflow, INT_MIN / -1): the exact quotient, saturated.
      {3000000, 1000000, 3000}, {INT_MIN, -1, INT32_MAX}, {INT_MAX, 1, INT32_MAX}, {INT_MIN, 1, INT32_MIN},
      {1000, -1000, -1000},    {INT_MIN, INT_MIN, 1000},  {-5, 2000000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PerMille(c.done, c.total), c.expected) << c.done << " / " << c.total;
}

TEST_F(EngineUnitTest, AdvanceProgressReportsAndPumpsPastTenThousandBytes) {
  run.totalSize = 5000000;
  AdvanceProgress(0);
  EXPECT_TRUE(ui.calls.empty());
  AdvanceProgress(1234567);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"ReportProgress 246"});
  // One large advance pumps once, not once for each 10,000 bytes in it.
  EXPECT_EQ(ui.pumps, 1);
  // No total: no report, but pumping goes on; 10,000 bytes are not yet enough.
  ResetRun();
  ui.Reset();
  AdvanceProgress(10000);
  EXPECT_EQ(ui.pumps, 0);
  // The count carries over between calls: 10,000 + 1 is the first sum above the threshold.
  AdvanceProgress(1);
  EXPECT_EQ(ui.pumps, 1);
  EXPECT_TRUE(ui.calls.empty());
  // Counts that wrap past 2 GiB stay defined.
  run.bytesWritten = INT32_MAX;
  run.totalSize = -1;
  // The new sum does not fit in a signed 32-bit integer. The total of -1 is not zero, so a report
  // is still due; only its presence is checked, not its value.
  AdvanceProgress(INT32_MAX);
  EXPECT_EQ(ui.calls.size(), 1u);
}

TEST_F(EngineUnitTest, WriteOutputAtFailsOnAShortWrite) {
  run.outputFile = PlatformCreate(Path("out.bin").c_str());
  ASSERT_GE(run.outputFile, 0);
  std::string data = TestContent(32768, 9, false);
  // The first block uses 32,768 bytes of this budget and leaves 7,232, so the second block can be
  // written only in part.
  faults.writeBudget = 40000;
  EXPECT_EQ(WriteOutputAt((const u8*)data.data(), 0, 32768), 1);
  EXPECT_EQ(WriteOutputAt((const u8*)data.data(), 32768, 32768), 0);
  EXPECT_EQ(run.outputFailed, kEntryNotWritten);
  EXPECT_EQ(run.systemError, (u32)ENOSPC);
  PlatformClose(run.outputFile);
  // The part written before the failure stays in the file: 32,768 + 7,232 = 40,000.
  EXPECT_EQ(ReadFile(Path("out.bin")).size(), 40000u);
}

// Places a plain file directly into the shared run state as the archive, so that the input
// functions can be tested without building a package.
class InputStreamTest : public EngineTest {
 protected:
  void Open(const std::string& bytes) {
    WriteFile(Path("archive.bin"), bytes);
    run.archiveFile = PlatformOpenRead(Path("archive.bin").c_str());
    run.archiveEnd = (i32)bytes.size();
    ASSERT_GE(run.archiveFile, 0);
  }
  void TearDown() override {
    // A handle of -1 means that nothing is open, which keeps a file that a test has already closed
    // from being closed again.
    if (run.archiveFile >= 0) PlatformClose(run.archiveFile);
    run.archiveFile = -1;
    EngineTest::TearDown();
  }
  // Every byte NextInputByte delivers, until it gives 0 (at most max).
  std::string Drain(size_t max = 100000) {
    std::string out;
    // Only the low byte of slot is kept by the cast below, so the upper half does not affect the
    // result.
    u16 slot = 0xABCD;
    while (out.size() < max && NextInputByte(&slot) == 8) out += (char)slot;
    return out;
  }
};

TEST_F(InputStreamTest, TheBoundIsFollowedByTenZerosThenNothing) {
  Open("abcdefgh");
  // With a bound of 0 none of the file's eight bytes may be delivered, only the zeros that follow
  // the bound.
  BeginEntryInput(0, 0);
  EXPECT_EQ(Drain(), std::string(10, '\0'));
  u16 slot = 7;
  // Once the zeros are used up, the call returns 0 and leaves slot untouched. Reaching the bound
  // this way is no error, so the abort flag stays clear.
  EXPECT_EQ(NextInputByte(&slot), 0);
  EXPECT_EQ(slot, 7);
  EXPECT_EQ(run.abortFlag, 0);

  // Input starts at the file's current position, so the seek to 2 makes "cde" the three bytes
  // within the bound.
  PlatformSeek(run.archiveFile, 2, kSeekBegin);
  BeginEntryInput(3, 0);
  EXPECT_EQ(Drain(), std::string("cde") + std::string(10, '\0'));
  // The zeros count as consumed too: 3 + 10 = 13.
  EXPECT_EQ(run.inputConsumed, 13);
}

TEST_F(InputStreamTest, DataEndingBeforeTheBoundFailsTheReadAndStopsTheRun) {
  Open(TestContent(7000, 1, false));
  // The bound promises 1,000 bytes more than the file holds. Exactly the 7,000 real bytes arrive,
  // and no zeros follow them, unlike at a bound that is reached.
  BeginEntryInput(8000, 0);
  EXPECT_EQ(Drain().size(), 7000u);
  EXPECT_EQ(run.abortFlag, 1);
  EXPECT_EQ(run.bytesRead, 7000);
  u8 byte;
  EXPECT_EQ(ReadArchive(&byte, 1), -1);   // every later read fails at once
}

TEST_F(InputStreamTest, TheScanFindsSignaturesAcrossReadsAndNeverInTheLastFourBytes) {
  const std::string signature = std::string("PK") + '\3' + '\4';
  struct Case {
    size_t at;        // where the signature lies
    size_t size;      // the file's size
    i32 expected;     // readPos afterwards
  } cases[] = {
      {50, 100, 50}, {995, 3000, 995}, {997, 3000, 997}, {1994, 5000, 1994},
      {96, 100, 0},   // in the last four bytes: never tested
      {95, 100, 95},
  };
  // A result of 0 stands for no signature found. In a file of 100 bytes the last four start at 96,
  // so a signature at 95 is the last that can be found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    ResetRun();
    std::string bytes(c.size, 'x');
    bytes.replace(c.at, 4, signature);
    Open(bytes);
    // Starting at 1 rather than 0 lets the 0 of a scan that found nothing be told from a position
    // that was never changed.
    run.readPos = 1;
    FindNextLocalHeader();
    EXPECT_EQ(run.readPos, c.expected);
    // Closed in each pass, because the next one resets run and opens another file in its place.
    PlatformClose(run.archiveFile);
    run.archiveFile = -1;
  }
  // A scan starting at the end of a single volume ends at once.
  Open(signature + std::string(100, 'x'));
  // The file is 4 + 100 = 104 bytes long, so nothing lies ahead of this position.
  run.readPos = 104;
  FindNextLocalHeader();
  EXPECT_EQ(run.readPos, 0);
}

}  // namespace
