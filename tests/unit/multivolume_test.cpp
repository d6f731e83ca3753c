// Multi-volume packages: the packer's volumes, and their sequential
// extraction across volume files, with missing and doubled volumes.
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>

#include "input/volume_chain.h"
#include "extract/extract.h"
#include "package/zip_format.h"
#include "core/packer.h"
#include "platform/platform.h"
#include "support/faults.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/zip_builder.h"

namespace {

class MultiVolumeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("tree/sub")) + " " + Quote(Path("out")) + " " + Quote(Path("set"))), 0);
    WriteFile(Path("tree/small.txt"), "a small file\n");
    WriteFile(Path("tree/text.txt"), TestContent(200000, 5, true));
    WriteFile(Path("tree/sub/random.bin"), TestContent(150000, 6, false));
    WriteFile(Path("tree/sub/last.txt"), TestContent(40000, 7, true));
    ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && find . -exec touch -d '2023-03-04 05:06:08' {} +"), 0);
  }

  // Zips the tree with the given options and packs it into set/setup.exe
  // with volumes of size bytes; the number of volume files made.
  int MakeSet(const std::string& zipOptions, uint64_t size, std::string archive = "a.zip") {
    EXPECT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r " + zipOptions + " ../" + archive + " ."), 0);
    PackVolumesOrFail(Path(archive), Path("set/setup.exe"), size);
    std::string listing;
    Shell("ls " + Quote(Path("set")) + " | wc -l", &listing);
    return std::atoi(listing.c_str());
  }

  void Extract() { RunExtraction(Path("set/setup.exe"), Path("out")); }

  void ExpectAllExtracted(const std::string& archive = "a.zip", const std::string& password = "") {
    EXPECT_EQ(run.abortFlag, 0);
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_EQ(ui.calls.back(), "ReportDone 1");
    EXPECT_TRUE(ui.CallsStartingWith("AskRetry").empty());
    EXPECT_EQ(CompareWithZipfile(Path(archive), Path("out"), password), "");
  }
};

TEST_F(MultiVolumeTest, VolumesHoldTheirTagsPrefixesAndContinuationSizes) {
  int count = MakeSet("-0", 120000);
  ASSERT_GE(count, 4);
  for (int i = 1; i <= count; i++) {
    std::string file = i == 1 ? Path("set/setup.exe") : Path("set/setup-" + std::to_string(i) + ".exe");
    SCOPED_TRACE(file);
    std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), (size_t)kVolumeDataStart);
    EXPECT_LE(bytes.size(), 120000u);
    const u8* p = (const u8*)bytes.data();
    EXPECT_EQ(ReadLe16(p + kVolumeTagNumber), i);
    EXPECT_EQ(p[kVolumeTagMore], i < count ? 1 : 0);
    if (i == 1) {
      EXPECT_EQ(p[kSettingsOffset + 1], 1);   // the multiVolume flag
    }
  }
  // text.txt (200,000 bytes stored) starts in volume 1 and runs over the
  // next ones: each of them carries its size.
  std::string second = ReadFile(Path("set/setup-2.exe"));
  uint32_t sizes = ReadLe32((const u8*)second.data() + kContinuationSizeOffset);
  EXPECT_TRUE(sizes == 200000 || sizes == 150000 || sizes == 40000) << sizes;
}

TEST_F(MultiVolumeTest, EntriesRunningOverOneTwoAndMoreVolumesExtract) {
  struct Case {
    const char* zipOptions;
    uint64_t size;
    const char* password;
  } cases[] = {
      {"-0", 150000, ""},          // stored, over one boundary at most per entry
      {"-0", 70000, ""},           // stored, an entry over several volumes
      {"-9", 70000, ""},           // deflated over several volumes
      {"-9", 66000, ""},           // volume 1 too small for any header
      {"-0 -e -P pw", 75000, "pw"},  // stored and encrypted
      {"-9 -e -P pw", 72000, "pw"},  // deflated and encrypted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zipOptions) + " " + std::to_string(c.size));
    ResetRun();
    ui.Reset();
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("set")) + " " + Quote(Path("out")) + " " + Quote(Path("a.zip")) +
                    " && mkdir " + Quote(Path("set")) + " " + Quote(Path("out"))),
              0);
    EXPECT_GE(MakeSet(c.zipOptions, c.size), 3);
    std::strcpy(run.password, c.password);
    Extract();
    ExpectAllExtracted("a.zip", c.password);
    EXPECT_EQ(faults.openHandles, 0);
  }
}

TEST_F(MultiVolumeTest, EveryVolumeSizeKeepsHeadersWholeAndExtracts) {
  // Sizes a few bytes apart move every boundary across headers and data.
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r -9 ../a.zip ."), 0);
  for (uint64_t size = 66000; size < 66000 + 64 * 97; size += 97) {
    SCOPED_TRACE(size);
    ResetRun();
    ui.Reset();
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("set")) + " " + Quote(Path("out")) + " && mkdir " + Quote(Path("set")) +
                    " " + Quote(Path("out"))),
              0);
    PackVolumesOrFail(Path("a.zip"), Path("set/setup.exe"), size);
    Extract();
    ExpectAllExtracted();
  }
}

TEST_F(MultiVolumeTest, AMissingVolumeIsAskedForAndFoundByTheAnswersName) {
  MakeSet("-9", 70000);
  // The second volume renamed: the package's own pattern (setu*.exe) no longer finds it.
  ASSERT_EQ(Shell("cd " + Quote(Path("set")) + " && mv setup-2.exe other-part2.exe"), 0);
  std::string setup = EnginePath(Path("set/setup.exe"));
  // First an empty answer (the package's own path again), then a path in
  // another folder: only its file name counts, searched in the current folder.
  ui.answers = {"", "\\elsewhere\\othe-2.exe"};
  Extract();
  EXPECT_EQ(ui.CallsStartingWith("PromptVolumeLocation"),
            (std::vector<std::string>{"PromptVolumeLocation 2 " + setup, "PromptVolumeLocation 2 " + setup}));
  ExpectAllExtracted();
}

TEST_F(MultiVolumeTest, CancellingTheVolumePromptStopsTheRun) {
  MakeSet("-9", 70000);
  ASSERT_EQ(Shell("rm " + Quote(Path("set/setup-3.exe"))), 0);
  ui.answers = {"cancel"};
  Extract();
  EXPECT_EQ(run.abortFlag, 1);
  EXPECT_EQ(ui.CallsStartingWith("PromptVolumeLocation").size(), 1u);
  EXPECT_TRUE(ui.CallsStartingWith("ReportDone").empty());
  EXPECT_EQ(faults.openHandles, 0);
}

TEST_F(MultiVolumeTest, FromDriveAThePromptAsksForTheDisk) {
  MakeSet("-9", 70000);
  ASSERT_EQ(Shell("mv " + Quote(Path("set/setup-2.exe")) + " " + Quote(Path("set/setup-2.bak"))), 0);
  OpenAsStub(EnginePath(Path("set/setup.exe")));
  // The package as run from a floppy: its path starts with a lower-case a:.
  std::strcpy(run.modulePath, "a:\\setup.exe");
  std::strcpy(run.destination, EnginePath(Path("out")).c_str());
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(Path("set").c_str()), 0);
  // The disk goes in while the second question is asked.
  ui.answers = {"ok", "ok"};
  ui.onPrompt = [](const std::string&) {
    if (ui.CallsStartingWith("PromptInsertDisk").size() == 2) Shell("mv setup-2.bak setup-2.exe");
  };
  ExtractAll();
  ASSERT_EQ(chdir(saved), 0);
  if (run.archiveFile >= 0) PlatformClose(run.archiveFile);
  run.archiveFile = -1;
  EXPECT_EQ(ui.CallsStartingWith("PromptInsertDisk"),
            (std::vector<std::string>{"PromptInsertDisk 2 A", "PromptInsertDisk 2 A"}));
  ExpectAllExtracted();
}

TEST_F(MultiVolumeTest, OfTwoFilesBearingTheNumberTheOneEnumeratedFirstIsTaken) {
  MakeSet("-9", 70000);
  // A stray copy of volume 3 named as if it were volume 2.
  ASSERT_EQ(Shell("cp " + Quote(Path("set/setup-3.exe")) + " " + Quote(Path("set/setu-copy.exe")) +
                  " && printf '\\002' | dd of=" + Quote(Path("set/setu-copy.exe")) +
                  " bs=1 seek=992 conv=notrunc status=none"),
            0);
  ASSERT_EQ(chdir(Path("set").c_str()), 0);
  char first[260], name[260];
  FolderSearch* search = PlatformFindFirst("setu*.exe", name);
  ASSERT_NE(search, nullptr);
  std::string expected;
  do {
    std::string candidate = name;
    if (candidate == "setup-2.exe" || candidate == "setu-copy.exe") {
      expected = candidate;
      break;
    }
  } while (PlatformFindNext(search, name));
  PlatformFindClose(search);
  EXPECT_TRUE(FindVolumeFile("setup.exe", 2, first));
  EXPECT_EQ(std::string(first), expected);
  // Numbers compare as 16 bits: 65538 is 2.
  EXPECT_TRUE(FindVolumeFile("setup.exe", 65538, first));
  EXPECT_EQ(std::string(first), expected);
  EXPECT_FALSE(FindVolumeFile("setup.exe", 99, first));
  EXPECT_FALSE(FindVolumeFile("a.ex", 2, first));   // fewer than five characters
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(MultiVolumeTest, AVolumeOfOnlyCentralRecordsEndsTheRunAsFinished) {
  // Find a size whose last volume holds nothing but directory records.
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r -0 ../a.zip ."), 0);
  std::string zip = ReadFile(Path("a.zip"));
  size_t directory = ReadLe32((const u8*)zip.data() + zip.size() - kEndRecordSize + kEndDirectoryOffset);
  size_t tail = zip.size() - directory;
  bool found = false;
  for (uint64_t size = 66000; size < 160000 && !found; size += 7) {
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("set")) + " && mkdir " + Quote(Path("set"))), 0);
    PackVolumesOrFail(Path("a.zip"), Path("set/setup.exe"), size);
    std::string listing;
    Shell("ls " + Quote(Path("set")) + " | wc -l", &listing);
    std::string last = ReadFile(Path("set/setup-" + std::to_string(std::atoi(listing.c_str())) + ".exe"));
    found = last.size() - kVolumeDataStart <= tail;
  }
  ASSERT_TRUE(found);
  Extract();
  ExpectAllExtracted();
}

TEST_F(MultiVolumeTest, AVolumeCutShortLosesNoEntrySilently) {
  // A volume cut right at a local header looks like a volume that ends
  // there; only the last volume's end record shows that entries are
  // missing. A last volume cut short has lost that record.
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -9 ../a.zip sub/random.bin small.txt sub/last.txt text.txt"),
            0);
  int volumes = MakeSet("", 70000);
  ASSERT_GE(volumes, 3);
  // A header in a continuation volume whose entry ends in that volume.
  std::string cutVolume;
  size_t cutAt = 0;
  for (int v = 2; v <= volumes && !cutAt; v++) {
    std::string name = Path("set/setup-" + std::to_string(v) + ".exe");
    std::string bytes = ReadFile(name);
    const u8* b = (const u8*)bytes.data();
    for (size_t at = kVolumeDataStart; at + kLocalHeaderSize < bytes.size() && !cutAt; at++) {
      if (ReadLe32(b + at) != ZipSignature(kLocalKind)) continue;
      size_t end = at + LocalDataStart(b + at) + ReadLe32(b + at + kLocalCompressedSize);
      if (end < bytes.size()) {
        cutVolume = name;
        cutAt = at;
      }
    }
  }
  ASSERT_NE(cutAt, 0u);
  std::string last = Path("set/setup-" + std::to_string(volumes) + ".exe");
  struct Case {
    const char* what;
    std::string volume;
    size_t keep;
  } cases[] = {{"a volume cut at a local header", cutVolume, cutAt},
               {"the last volume without its end record", last, ReadFile(last).size() - kEndRecordSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    std::string whole = ReadFile(c.volume);
    WriteFile(c.volume, whole.substr(0, c.keep));
    Extract();
    EXPECT_EQ(run.abortFlag, 0);
    EXPECT_EQ(run.archiveDamaged, kDamageVolumes);
    EXPECT_EQ(ui.calls.back(), "ReportDone 0");
    WriteFile(c.volume, whole);
  }
}

TEST_F(MultiVolumeTest, AContinuationSizeSmallerThanWhatWasReadStopsTheRun) {
  MakeSet("-0", 70000);
  std::string second = ReadFile(Path("set/setup-2.exe"));
  ASSERT_NE(ReadLe32((const u8*)second.data() + kContinuationSizeOffset), 0u);
  second[kContinuationSizeOffset] = 1;
  second[kContinuationSizeOffset + 1] = second[kContinuationSizeOffset + 2] = second[kContinuationSizeOffset + 3] = 0;
  WriteFile(Path("set/setup-2.exe"), second);
  Extract();
  EXPECT_EQ(run.abortFlag, 1);
  EXPECT_TRUE(ui.CallsStartingWith("ReportDone").empty());
  EXPECT_EQ(faults.openHandles, 0);
}

TEST_F(MultiVolumeTest, AnEntryNotReadThatRunsOverVolumesDoesNotHideTheEntriesBehindIt) {
  // sub/random.bin (150,000 bytes stored) comes first and spans volumes; it
  // is declined, or cannot be created: what follows is still found.
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -0 ../a.zip sub/random.bin small.txt text.txt sub/last.txt"),
            0);
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("out/sub"))), 0);
  struct Case {
    const char* what;
    std::vector<std::string> answers;
  } cases[] = {{"declined", {"no"}}, {"cannot be created", {"no"}}};
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("set"))), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    faults.Reset();
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("out")) + " && mkdir -p " + Quote(Path("out/sub"))), 0);
    if (std::string(c.what) == "declined") {
      WriteFile(Path("out/sub/random.bin"), "old");
      PackVolumesOrFail(Path("a.zip"), Path("set/setup.exe"), 70000, true);
    } else {
      faults.failCreate = "random.bin";
      PackVolumesOrFail(Path("a.zip"), Path("set/setup.exe"), 70000, false);
    }
    ui.answers.assign(c.answers.begin(), c.answers.end());
    Extract();
    EXPECT_EQ(ui.calls.back(), "ReportDone 1");
    for (const char* name : {"small.txt", "text.txt", "sub/last.txt"})
      EXPECT_EQ(ReadFile(Path("out/") + name), ReadFile(Path("tree/") + name)) << name;
  }
}

TEST_F(MultiVolumeTest, AFailedReadInAContinuationVolumeStopsTheRun) {
  MakeSet("-9", 70000);
  struct Case {
    const char* what;
    long long offset;
  } cases[] = {{"the volume tag", kVolumeTagMore}, {"the first archive bytes", kVolumeDataStart + 100},
               {"the scan", 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    faults.Reset();
    faults.failReadAt = c.offset;
    faults.readFailPath = "setup-2.exe";
    Extract();
    // A more-volumes byte that cannot be read makes the volume the last
    // one: the entry that runs on behind it cannot be finished.
    EXPECT_NE(ui.calls.back(), "ReportDone 1");
    EXPECT_EQ(run.abortFlag, 1);
    EXPECT_EQ(faults.openHandles, 0);
  }
}

TEST_F(MultiVolumeTest, TheLastVolumeEndsTheChainWithoutAPrompt) {
  MakeSet("-9", 70000);
  OpenAsStub(EnginePath(Path("set/setup.exe")));
  run.moreVolumes = 0;
  OpenNextVolume();
  EXPECT_EQ(run.readPos, 0);
  EXPECT_EQ(run.archiveFile, -1);
  EXPECT_EQ(run.abortFlag, 0);
  EXPECT_TRUE(ui.calls.empty());
}

TEST(BaseName, OnlyTheBackslashSeparates) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"C:\\Out\\setup.exe", "setup.exe"}, {"setup.exe", "setup.exe"}, {"a:setup.exe", "a:setup.exe"},
      {"dir/setup.exe", "dir/setup.exe"},    {"C:\\Out\\", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(BaseName(c.path), c.base) << c.path;
}

TEST(VolumeFileName, KeepsTheFirstAndLastFourCharacters) {
  struct Case {
    const char* out;
    unsigned number;
    const char* name;
  } cases[] = {
      {"setup.exe", 2, "setup-2.exe"},
      {"/tmp/x/pkg.exe", 12, "/tmp/x/pkg-12.exe"},
      {"package", 3, "pac-3kage"},
      {"data.x", 2, "da-2ta.x"},
  };
  for (const Case& c : cases) EXPECT_EQ(VolumeFileName(c.out, c.number), c.name) << c.out;
}

// The packer names volumes and the stub looks for them by one rule: every
// name the packer gives is found under the package's own name, and only
// with the number in its volume tag.
TEST_F(MultiVolumeTest, TheStubFindsEveryVolumeUnderTheNameThePackerGaveIt) {
  const char* packages[] = {"setup.exe", "a1.exe", "pkg.e", "abcde", "my.setup.exe", "data.x", "SETUP.EXE"};
  int folder = 0;
  for (const char* package : packages)
    for (unsigned number : {2u, 12u}) {
      SCOPED_TRACE(std::string(package) + " volume " + std::to_string(number));
      std::string here = Path("names/" + std::to_string(++folder));
      ASSERT_EQ(Shell("mkdir -p " + Quote(here)), 0);
      std::string prefix(kVolumePrefixSize, '\0');
      WriteLe16((uint8_t*)&prefix[kVolumeTagNumber], (uint16_t)number);
      std::string volume = VolumeFileName(package, number);
      WriteFile(here + "/" + volume, prefix);
      ASSERT_EQ(chdir(here.c_str()), 0);
      char found[260] = "";
      EXPECT_TRUE(FindVolumeFile(package, number, found));
      EXPECT_EQ(std::string(found), volume);
      EXPECT_FALSE(FindVolumeFile(package, number + 1, found));
      ASSERT_EQ(chdir("/"), 0);
    }
}

TEST(ParseVolumeSize, BytesAndSuffixes) {
  uint64_t size = 0;
  EXPECT_TRUE(ParseVolumeSize("1457664", size));
  EXPECT_EQ(size, 1457664u);
  EXPECT_TRUE(ParseVolumeSize("64k", size));
  EXPECT_EQ(size, 65536u);
  EXPECT_TRUE(ParseVolumeSize("2M", size));
  EXPECT_EQ(size, 2097152u);
  for (const char* bad : {"", "k", "12x", "-5", "0", "1.5M"}) EXPECT_FALSE(ParseVolumeSize(bad, size)) << bad;
}

}  // namespace
