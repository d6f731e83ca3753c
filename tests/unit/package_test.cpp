// Opening packages and summarising their archives, as the stub does at start-up.
#include <cstdlib>
#include <cstring>

#include "package/package.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "support/fixtures.h"
#include "support/zip_builder.h"

namespace {

class PackageTest : public EngineTest {
 protected:
  void TearDown() override {
    if (run.archiveFile >= 0) PlatformClose(run.archiveFile);
    run.archiveFile = -1;
    EngineTest::TearDown();
  }

  // The stub of this build, followed by a settings block of the given flags
  // and strings, then tail.
  std::string Package(const std::string& strings, const std::string& tail,
                      char confirmOverwrite = 0, char multiVolume = 0) {
    std::string stub = ReadFile(KSFX_STUB);
    EXPECT_EQ(stub.size(), 65536u);
    return stub + confirmOverwrite + multiVolume + strings + tail;
  }

  // Opens bytes, written to a file, as the stub would open itself.
  void Open(const std::string& bytes) {
    WriteFile(Path("package.exe"), bytes);
    OpenAsStub(Path("package.exe"));
  }
};

// Settings strings as stored: four NUL-terminated texts.
std::string Strings(const std::string& folder, const std::string& launch,
                    const std::string& caption, const std::string& description) {
  return folder + '\0' + launch + '\0' + caption + '\0' + description + '\0';
}

TEST_F(PackageTest, ReadsTheSettingsBlockAndTheDataStart) {
  ZipBuilder zip;
  zip.base = 65538 + 5 + 6 + 6 + 6;
  zip.Add("a.txt", "hello");
  Open(Package(Strings("C:\\X", "a.txt", "Title", "Words"), zip.Build(), 1, 0));
  EXPECT_EQ(run.settings.confirmOverwrite, 1);
  EXPECT_EQ(run.settings.multiVolume, 0);
  EXPECT_STREQ(run.settings.defaultFolder, "C:\\X");
  EXPECT_STREQ(run.settings.launchCommand, "a.txt");
  EXPECT_STREQ(run.settings.caption, "Title");
  EXPECT_STREQ(run.settings.description, "Words");
  EXPECT_EQ(run.readPos, 65538 + 5 + 6 + 6 + 6);
  EXPECT_EQ(run.entryCount, 1);
  EXPECT_EQ(run.totalSize, 5);
  EXPECT_EQ(run.directoryOffset, (i32)(zip.base + 30 + 5 + 5));
  EXPECT_GE(run.archiveFile, 0);
}

TEST_F(PackageTest, BytesBetweenTheSettingsAndTheArchiveAreSteppedOver) {
  // Offsets are absolute, so the archive may begin anywhere behind the
  // settings: the data start stays behind the strings.
  ZipBuilder zip;
  zip.base = 65542 + 500;
  zip.Add("a.txt", "hello");
  zip.Add("b.txt", "world!");
  Open(Package(Strings("", "", "", ""), std::string(500, 'j') + zip.Build()));
  EXPECT_EQ(run.readPos, 65542);
  EXPECT_EQ(run.entryCount, 2);
  EXPECT_EQ(run.totalSize, 11);
  EXPECT_EQ(run.directoryOffset, (i32)(zip.base + 2 * 30 + 10 + 11));
}

TEST_F(PackageTest, AllStringsEmptyPutTheDataStartAt65542) {
  Open(Package(Strings("", "", "", ""), ""));
  EXPECT_EQ(run.readPos, 65542);
  EXPECT_EQ(run.entryCount, 0);
}

TEST_F(PackageTest, AFileEndingInsideTheSettingsKeepsWhatCouldBeRead) {
  // Only the flags and half of the first string: the strings end where the
  // bytes end, and each of the four still counts one NUL.
  Open(Package("C:\\Par", "", 1, 1));
  EXPECT_EQ(run.settings.confirmOverwrite, 1);
  EXPECT_STREQ(run.settings.defaultFolder, "C:\\Par");
  EXPECT_STREQ(run.settings.caption, "");
  EXPECT_EQ(run.readPos, 65538 + 7 + 1 + 1 + 1);

  // Not even the flags: they keep their initial values.
  ResetRun();
  WriteFile(Path("short.exe"), ReadFile(KSFX_STUB));
  OpenAsStub(Path("short.exe"));
  EXPECT_EQ(run.settings.confirmOverwrite, 0);
  EXPECT_EQ(run.readPos, 65542);
  PlatformClose(run.archiveFile);
  run.archiveFile = -1;
}

TEST_F(PackageTest, AStringLongerThanItsRoomIsCutButTheDataStartCountsItWhole) {
  std::string caption(200, 'c');
  Open(Package(Strings("", "", caption, "d"), ""));
  EXPECT_EQ(std::strlen(run.settings.caption), 79u);
  EXPECT_STREQ(run.settings.description, "d");
  EXPECT_EQ(run.readPos, 65538 + 1 + 1 + 201 + 2);
}

TEST_F(PackageTest, AProgramFileThatCannotBeOpenedLeavesEverythingEmpty) {
  OpenAsStub(Path("missing.exe"));
  EXPECT_EQ(run.archiveFile, -1);
  EXPECT_EQ(run.readPos, 65536);
  EXPECT_EQ(run.entryCount, 0);
  EXPECT_EQ(run.totalSize, 0);
  EXPECT_STREQ(run.settings.caption, "");
  EXPECT_EQ(run.settings.multiVolume, 0);
}

TEST_F(PackageTest, AMultiVolumePackageIsNotSummarised) {
  ZipBuilder zip;
  zip.Add("a.txt", "hello");
  std::string bytes = Package(Strings("", "", "", ""), zip.Build(), 0, 1);
  bytes[kVolumeTagMore] = 1;
  Open(bytes);
  EXPECT_EQ(run.moreVolumes, 1);
  EXPECT_EQ(run.entryCount, 0);
  EXPECT_EQ(run.totalSize, 0);
  EXPECT_EQ(run.archiveEnd, (i32)bytes.size());
}

TEST_F(PackageTest, TotalSizeIsTheRealSumPast4GiB) {
  ZipBuilder zip;
  zip.base = 65542;
  zip.Add("a", "").uncompressedSize = 0xFFFFFFFE;
  zip.Add("b", "").uncompressedSize = 0xFFFFFFFE;
  zip.Add("c", "").uncompressedSize = 10;
  Open(Package(Strings("", "", "", ""), zip.Build()));
  EXPECT_EQ(run.entryCount, 3);
  EXPECT_EQ(run.totalSize, 2 * 0xFFFFFFFEll + 10);
}

TEST_F(PackageTest, ADirectoryCutShortEndsTheWalk) {
  // The end record counts 3 records but the directory offset points so
  // late that only the first lies whole before the end record.
  ZipBuilder zip;
  zip.base = 65542;
  zip.Add("a", "").uncompressedSize = 100;
  zip.Add("b", "").uncompressedSize = 200;
  zip.Add("c", "").uncompressedSize = 400;
  std::string bytes = Package(Strings("", "", "", ""), zip.Build());
  // Point the directory at the third record: the walk then reads c, then the
  // end record as a (short) header, then runs past the end of the file.
  size_t end = bytes.size() - 22;
  size_t third = end - (46 + 1);
  bytes[end + 16] = (char)(third & 0xFF);
  bytes[end + 17] = (char)(third >> 8 & 0xFF);
  bytes[end + 18] = (char)(third >> 16 & 0xFF);
  bytes[end + 19] = (char)(third >> 24);
  Open(bytes);
  // Only c can be read: the end record is no central header. The package
  // is damaged, and only c counts.
  EXPECT_EQ(run.entryCount, 1);
  EXPECT_EQ(run.totalSize, 400);
  EXPECT_EQ(run.archiveDamaged, kDamageDirectory);
}

TEST_F(PackageTest, NoEndRecordMeansADamagedPackageAndTheStubHoldsNone) {
  ZipBuilder zip;
  zip.Add("a.txt", "hello");
  std::string archive = zip.Build();
  archive.resize(archive.size() - 22);  // cut off the end record
  Open(Package(Strings("", "", "", ""), archive));
  EXPECT_EQ(run.entryCount, 0);
  EXPECT_EQ(run.totalSize, 0);
  EXPECT_EQ(run.directoryOffset, 0);
  EXPECT_EQ(run.archiveEnd, (i32)(65542 + archive.size()));
  EXPECT_EQ(run.archiveDamaged, kDamageNoEndRecord);
}

TEST_F(PackageTest, ARecordCountingNoEntriesGivesZeros) {
  ASSERT_EQ(Shell("cd " + Quote(dir) +
                " && python3 -c \"import zipfile; zipfile.ZipFile('empty.zip', 'w').close()\""),
            0);
  PackOrFail(Path("empty.zip"), Path("empty.exe"));
  OpenAsStub(Path("empty.exe"));
  EXPECT_EQ(run.entryCount, 0);
  EXPECT_EQ(run.totalSize, 0);
  EXPECT_EQ(run.directoryOffset, 0);
  EXPECT_EQ(run.archiveDamaged, kDamageNone);   // an empty archive is whole
}

TEST_F(PackageTest, ALongCommentIsSearchedThroughInLaterWindows) {
  // Records in the comment come nearer the end: the search finds the real
  // record only when the comment holds no signature, in a later window.
  ZipBuilder zip;
  zip.base = 65542;
  zip.Add("a.txt", "hello");
  zip.comment = std::string(3000, 'x');
  Open(Package(Strings("", "", "", ""), zip.Build()));
  EXPECT_EQ(run.entryCount, 1);
  EXPECT_EQ(run.totalSize, 5);
}

TEST_F(PackageTest, ASignatureInTheCommentWinsAsTheNearestToTheEnd) {
  ZipBuilder inner;
  inner.Add("x", "");
  inner.Add("y", "");
  std::string fake = inner.Build().substr(inner.Build().size() - 22);  // counts 2
  ZipBuilder zip;
  zip.base = 65542;
  zip.Add("a.txt", "hello");
  zip.comment = fake;
  Open(Package(Strings("", "", "", ""), zip.Build()));
  // Its directory is not where it says: nothing can be read from it.
  EXPECT_EQ(run.entryCount, 0);
  EXPECT_EQ(run.archiveDamaged, kDamageDirectory);
}

TEST_F(PackageTest, ProposesTheDefaultFolderThenTempThenTheRoot) {
  struct Case {
    const char* folder;
    const char* temp;      // nullptr: TEMP not defined
    std::string expected;
  } cases[] = {
      {"D:\\Apps", "C:\\Temp", "D:\\Apps"},
      {"", "C:\\Temp", "C:\\Temp"},
      {"", nullptr, "C:\\"},
      {"", "", ""},
      {"", "", ""},
  };
  std::string overlong(300, 't');
  const char* saved = std::getenv("TEMP");
  std::string savedTemp = saved ? saved : "";
  for (const Case& c : cases) {
    ResetRun();
    std::strcpy(run.settings.defaultFolder, c.folder);
    if (c.temp)
      setenv("TEMP", c.temp, 1);
    else
      unsetenv("TEMP");
    ProposeDestination();
    EXPECT_EQ(run.destination, c.expected) << "folder '" << c.folder << "'";
  }
  // A TEMP too long for a path is not proposed, and never overflows.
  ResetRun();
  setenv("TEMP", overlong.c_str(), 1);
  ProposeDestination();
  EXPECT_STREQ(run.destination, "C:\\");
  if (saved)
    setenv("TEMP", savedTemp.c_str(), 1);
  else
    unsetenv("TEMP");
}

}  // namespace
