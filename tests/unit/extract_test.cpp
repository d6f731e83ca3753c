// The extraction driver over single-volume packages: archives of real
// producers compared with Python's zipfile, and the driver's questions,
// reports and failures on hand-made archives.
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "crypt/crypt.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "support/faults.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/seven_zip.h"
#include "support/zip_builder.h"
#include "frontend/services.h"

namespace {

class ExtractTest : public EngineTest {
 protected:
  // A small tree of the kinds of files packages hold, with fixed times.
  void MakeTree() {
    std::string tree = Path("tree");
    ASSERT_EQ(Shell("mkdir -p " + Quote(tree + "/sub/deep") + " " + Quote(tree + "/bin") + " " +
                    Quote(tree + "/empty folder")),
              0);
    WriteFile(tree + "/a.txt", TestContent(100000, 1, true));
    WriteFile(tree + "/bin/data.bin", TestContent(70000, 2, false));
    WriteFile(tree + "/empty.txt", "");
    WriteFile(tree + "/space name.txt", "spaces\n");
    WriteFile(tree + "/sub/deep/readonly.txt", TestContent(3000, 3, true));
    ASSERT_EQ(Shell("cd " + Quote(tree) + " && chmod 444 sub/deep/readonly.txt && "
                    "find . -exec touch -h -d '2024-06-15 13:45:58' {} + && "
                    "touch -d '1999-12-31 23:59:58' a.txt"),
              0);
  }

  // Packs archive (a path in the scratch folder) and extracts it to out/.
  void PackAndExtract(const std::string& archive) {
    PackOrFail(Path(archive), Path("package.exe"));
    RunExtraction(Path("package.exe"), Path("out"));
  }

  void ExpectFinished() {
    EXPECT_EQ(run.abortFlag, 0);
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_EQ(ui.calls.back(), "ReportDone 1");
    EXPECT_TRUE(ui.CallsStartingWith("AskRetry").empty());
  }

  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(Shell("mkdir " + Quote(Path("out"))), 0);
  }

  // A hand-made archive as a package in the scratch folder.
  void PackBuilt(const ZipBuilder& zip, bool confirmOverwrite = false) {
    WriteFile(Path("built.zip"), zip.Build());
    PackOrFail(Path("built.zip"), Path("package.exe"), "", "", confirmOverwrite);
  }
  void ExtractBuilt(const ZipBuilder& zip) {
    PackBuilt(zip);
    RunExtraction(Path("package.exe"), Path("out"));
  }
};

TEST_F(ExtractTest, ArchivesOfRealProducersExtractAsZipfileReadsThem) {
  MakeTree();
  struct Producer {
    const char* archive;
    std::string command;    // run in the tree, writing ../<archive>
    const char* password;
  } producers[] = {
      {"zip.zip", "zip -q -r ../zip.zip .", ""},
      {"zip-stored.zip", "zip -q -0 -r ../zip-stored.zip .", ""},
      {"zip-crypt.zip", "zip -q -e -P secret -r ../zip-crypt.zip .", "secret"},
      {"zip-stream.zip", "find . -mindepth 1 | sort | cut -c3- | zip -q -@ - > ../zip-stream.zip", ""},
      {"7z.zip", SevenZip() + " a -tzip -bso0 -bsp0 ../7z.zip .", ""},
      {"7z-copy.zip", SevenZip() + " a -tzip -mx=0 -bso0 -bsp0 ../7z-copy.zip .", ""},
      {"7z-crypt.zip", SevenZip() + " a -tzip -mem=ZipCrypto -pSecret7 -bso0 -bsp0 ../7z-crypt.zip .",
       "Secret7"},
      {"python.zip",
       "python3 -c \"import os, zipfile\n"
       "z = zipfile.ZipFile('../python.zip', 'w', zipfile.ZIP_DEFLATED)\n"
       "for root, dirs, files in sorted(os.walk('.')):\n"
       "    for n in sorted(dirs + files): z.write(os.path.join(root, n))\n"
       "z.close()\"",
       ""},
      {"bsdtar.zip", "bsdtar --format zip -cf ../bsdtar.zip .", ""},
  };
  for (const Producer& p : producers) {
    SCOPED_TRACE(p.archive);
    ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && " + p.command), 0);
    ResetRun();
    ui.Reset();
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("out")) + " && mkdir " + Quote(Path("out"))), 0);
    if (*p.password) ui.answers = {p.password};
    PackAndExtract(p.archive);
    ExpectFinished();
    EXPECT_EQ(ui.CallsStartingWith("PromptPassword").size(), *p.password ? 1u : 0u);
    EXPECT_EQ(CompareWithZipfile(Path(p.archive), Path("out"), p.password), "");
  }
}

TEST_F(ExtractTest, InfoZipEncryptsWithTheTimeAsCheckByteAndTheRightPasswordOpensIt) {
  // zip -e writes flags bit 3 and checks the password against the DOS
  // time's high byte: the CRC-32's high byte would refuse "secret" here.
  MakeTree();
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -e -P secret ../c.zip a.txt"), 0);
  std::string bytes = ReadFile(Path("c.zip"));
  ASSERT_TRUE(ReadLe16((const u8*)bytes.data() + kLocalFlags) & 8);
  ASSERT_NE(bytes[kLocalCrc + 3], bytes[kLocalTime + 1]);
  std::strcpy(run.password, "secret");
  PackAndExtract("c.zip");
  ExpectFinished();
  EXPECT_TRUE(ui.CallsStartingWith("PromptPassword").empty());
  EXPECT_EQ(ReadFile(Path("out/a.txt")), ReadFile(Path("tree/a.txt")));
}

TEST_F(ExtractTest, ReportsEachEntryAndTheProgressAndRestoresTheDestination) {
  ZipBuilder zip;
  zip.Add("one.txt", "1");
  zip.Add("dir/", "").externalAttributes = 0x10;
  zip.Add("dir/two.txt", "22");
  PackBuilt(zip);
  // A destination given with its trailing separator keeps it.
  RunExtraction(Path("package.exe"), Path("out/"));
  std::string out = EnginePath(Path("out"));
  EXPECT_EQ(ui.calls, (std::vector<std::string>{
                          "ReportProgress 0  Extracting: " + out + "\\one.txt",
                          "ReportProgress 0  Extracting: " + out + "\\dir",
                          "ReportProgress 0  Extracting: " + out + "\\dir\\two.txt",
                          "ReportDone 1",
                      }));
  EXPECT_EQ(std::string(run.destination), out + "\\");
  EXPECT_EQ(ReadFile(Path("out/dir/two.txt")), "22");
  EXPECT_EQ(ui.pumps, 3);
}

TEST_F(ExtractTest, AnEmptyDirectoryFinishesAtOnce) {
  ZipBuilder zip;
  ExtractBuilt(zip);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"ReportDone 1"}));
  EXPECT_EQ(std::string(run.destination), EnginePath(Path("out")));
}

TEST_F(ExtractTest, FolderEntriesByAttributeOrByTheirTrailingSlash) {
  ZipBuilder zip;
  zip.Add("made/deep/", "").externalAttributes = 0x11;   // a read-only folder
  zip.Add("plain/", "").externalAttributes = 0x20;       // no folder bit (as bsdtar writes)
  zip.Add("plain/inside.txt", "x");
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("out/made/deep"))), 0);
  WriteFile(Path("out/made/deep/keep.txt"), "kept");     // a non-empty folder stays
  ExtractBuilt(zip);
  ExpectFinished();
  struct stat st;
  ASSERT_EQ(stat(Path("out/made/deep").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(st.st_mode & S_IWUSR);   // a folder never gets the read-only attribute
  EXPECT_EQ(ReadFile(Path("out/made/deep/keep.txt")), "kept");
  EXPECT_EQ(ReadFile(Path("out/plain/inside.txt")), "x");
}

TEST_F(ExtractTest, AnExistingFileThatCannotBeReadIsStillAskedAbout) {
  // A file the user may not read (or one locked by another program) is
  // there all the same: the package's question decides, and No keeps it.
  ZipBuilder zip;
  zip.Add("a.txt", "new");
  PackBuilt(zip, true);
  WriteFile(Path("out/a.txt"), "old");
  faults.failOpen = "a.txt";
  ui.answers = {"no"};
  RunExtraction(Path("package.exe"), Path("out"));
  EXPECT_EQ(ui.CallsStartingWith("ConfirmOverwrite").size(), 1u);
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "old");
  EXPECT_EQ(ui.outcomes, std::vector<int>{kEntryNotReplaced});
}

TEST_F(ExtractTest, AFailedEntryLeavesNoFileBehind) {
  // Damaged data (its CRC-32 is wrong), and a disk that fills up: neither
  // leaves a file that looks whole; the entries after them are written.
  struct Case {
    const char* what;
    long long writeBudget;
    uint32_t crc;
    std::vector<int> outcomes;   // of big.bin and next.txt
  } cases[] = {{"wrong CRC-32", -1, 0x12345678u, {kEntryFailed, kEntryWritten}},
               {"disk full", 40000, 0, {kEntryNotWritten, kEntryNotWritten}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    faults.Reset();
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("out")) + " && mkdir " + Quote(Path("out"))), 0);
    ZipBuilder zip;
    zip.Add("big.bin", TestContent(100000, 4, false)).crc32 = c.crc;
    zip.Add("next.txt", "next");
    PackBuilt(zip);
    faults.writeBudget = c.writeBudget;
    ui.answers = {"no", "no"};
    RunExtraction(Path("package.exe"), Path("out"));
    EXPECT_FALSE(Exists(Path("out/big.bin")));
    EXPECT_EQ(ui.outcomes, c.outcomes);
    if (c.writeBudget < 0) {
      EXPECT_EQ(ReadFile(Path("out/next.txt")), "next");
    }
  }
}

TEST_F(ExtractTest, OverwriteQuestionAnswers) {
  struct Case {
    std::vector<std::string> answers;
    std::vector<std::string> expectedContents;   // a.txt, b.txt afterwards
    size_t questions;
  } cases[] = {
      {{"no", "no"}, {"old a", "old b"}, 2},
      {{"yes", "no"}, {"new a", "old b"}, 2},
      {{"all"}, {"new a", "new b"}, 1},
  };
  ZipBuilder zip;
  zip.Add("a.txt", "new a");
  zip.Add("b.txt", "new b");
  PackBuilt(zip, true);
  for (const Case& c : cases) {
    ResetRun();
    ui.Reset();
    WriteFile(Path("out/a.txt"), "old a");
    WriteFile(Path("out/b.txt"), "old b");
    ui.answers.assign(c.answers.begin(), c.answers.end());
    RunExtraction(Path("package.exe"), Path("out"));
    ExpectFinished();
    EXPECT_EQ(ui.CallsStartingWith("ConfirmOverwrite").size(), c.questions);
    EXPECT_EQ(ReadFile(Path("out/a.txt")), c.expectedContents[0]);
    EXPECT_EQ(ReadFile(Path("out/b.txt")), c.expectedContents[1]);
  }
  // The question names the full output path.
  EXPECT_EQ(ui.CallsStartingWith("ConfirmOverwrite")[0], "ConfirmOverwrite " + EnginePath(Path("out/a.txt")));

  // Without the package's flag an existing read-only file is replaced silently.
  ResetRun();
  ui.Reset();
  PackBuilt(zip, false);
  ASSERT_EQ(Shell("chmod 444 " + Quote(Path("out/a.txt"))), 0);
  RunExtraction(Path("package.exe"), Path("out"));
  ExpectFinished();
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "new a");
}

TEST_F(ExtractTest, PasswordsAreAskedOnceKeptAndCutTo40Characters) {
  std::string password45 = std::string(40, 'p') + "XXXXX";
  MakeTree();
  ASSERT_TRUE(ZipRefusingWrongPasswords("cd " + Quote(Path("tree")) + " && zip -q -e -P " + std::string(40, 'p') +
                                            " ../c.zip a.txt bin/data.bin",
                                        Path("c.zip"), {"wrong"}));
  // Empty, then wrong, then the right one typed with five characters too many.
  ui.answers = {"", "wrong", password45};
  PackAndExtract("c.zip");
  ExpectFinished();
  EXPECT_EQ(ui.CallsStartingWith("PromptPassword").size(), 3u);
  EXPECT_EQ(ui.CallsStartingWith("PromptPassword")[0], "PromptPassword a.txt");
  EXPECT_EQ(std::string(run.password), std::string(40, 'p'));
  EXPECT_EQ(ReadFile(Path("out/bin/data.bin")), ReadFile(Path("tree/bin/data.bin")));

  // Cancel: the run ends at once, nothing more is reported.
  ResetRun();
  ui.Reset();
  ui.answers = {"cancel"};
  RunExtraction(Path("package.exe"), Path("out2"));
  EXPECT_EQ(run.abortFlag, 1);
  EXPECT_TRUE(ui.CallsStartingWith("ReportDone").empty());
}

// What stands at the output path is looked at once before the entry is
// written, and again after a question: while the password is asked, the
// user may put a file there or take the entry's folder away.
TEST_F(ExtractTest, WhatChangesAtThePathWhileThePasswordIsAskedIsSeenAfresh) {
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("tree/sub")) + " && echo new > " + Quote(Path("tree/sub/a.txt")) +
                  " && cd " + Quote(Path("tree")) + " && zip -q -e -P secret ../c.zip sub/a.txt"),
            0);
  PackOrFail(Path("c.zip"), Path("package.exe"), "", "", true);
  struct Case {
    const char* what;
    const char* meanwhile;   // shell commands run in the scratch folder while the password is asked
    std::vector<std::string> answers;
    const char* contents;    // of out/sub/a.txt afterwards
    int outcome;
  } cases[] = {
      {"nothing changes", "true", {"secret"}, "new\n", kEntryWritten},
      {"a file is put at the path: the overwrite question keeps it", "echo old > out/sub/a.txt", {"secret", "no"},
       "old\n", kEntryNotReplaced},
      {"the folder is taken away: it is made again", "rm -r out/sub", {"secret"}, "new\n", kEntryWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("out")) + " && mkdir -p " + Quote(Path("out/sub"))), 0);
    std::string meanwhile = "cd " + Quote(dir) + " && " + c.meanwhile;
    ui.onPrompt = [&](const std::string& call) {
      if (call.rfind("PromptPassword", 0) == 0) {
        ASSERT_EQ(Shell(meanwhile), 0);
      }
    };
    ui.answers.assign(c.answers.begin(), c.answers.end());
    RunExtraction(Path("package.exe"), Path("out"));
    ExpectFinished();
    EXPECT_EQ(ui.CallsStartingWith("ConfirmOverwrite").size(), c.answers.size() - 1);
    EXPECT_EQ(ReadFile(Path("out/sub/a.txt")), c.contents);
    EXPECT_EQ(ui.outcomes, std::vector<int>{c.outcome});
  }
}

TEST_F(ExtractTest, RetryQuestionAfterAFileCannotBeCreated) {
  ZipBuilder zip;
  zip.Add("locked.txt", "data");
  zip.Add("next.txt", "next");
  PackBuilt(zip);
  std::string locked = EnginePath(Path("out/locked.txt"));
  std::string question = "AskRetry An error occurred extracting " + locked +
                         " (this file might currently be in use).  Would you like to try copying the file again?";

  // Yes: the same entry again (the fault is gone by then); No: the next one.
  faults.failCreate = "locked.txt";
  ui.answers = {"yes"};
  ui.onPump = [](int pump) {
    if (pump == 2) faults.failCreate.clear();
  };
  RunExtraction(Path("package.exe"), Path("out"));
  EXPECT_EQ(ui.CallsStartingWith("AskRetry"), std::vector<std::string>{question});
  EXPECT_EQ(ui.CallsStartingWith("ReportProgress 0  Extracting: " + locked).size(), 2u);
  EXPECT_EQ(ReadFile(Path("out/locked.txt")), "data");
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");

  ResetRun();
  ui.Reset();
  faults.failCreate = "locked.txt";
  ui.answers = {"no"};
  RunExtraction(Path("package.exe"), Path("out2"));
  EXPECT_FALSE(Exists(Path("out2/locked.txt")));
  EXPECT_EQ(ReadFile(Path("out2/next.txt")), "next");
  // The front end hears why: the create failed, for the system's reason.
  EXPECT_EQ(ui.outcomes, (std::vector<int>{kEntryNotCreated, kEntryWritten}));
  EXPECT_EQ(run.systemError, (u32)EACCES);
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");

  // Cancel: the run stops with its two reports and the folder restored.
  ResetRun();
  ui.Reset();
  ui.answers = {"cancel"};
  RunExtraction(Path("package.exe"), Path("out3"));
  EXPECT_EQ(run.abortFlag, 1);
  EXPECT_EQ(std::vector<std::string>(ui.calls.end() - 2, ui.calls.end()),
            (std::vector<std::string>{"ReportProgress 0  Extraction Canceled", "ReportDone 0"}));
  EXPECT_EQ(std::string(run.destination), EnginePath(Path("out3")));
  EXPECT_FALSE(Exists(Path("out3/next.txt")));
}

TEST_F(ExtractTest, ANameThatDoesNotFitIsNeverWrittenUnderACutName) {
  // The folder leaves room for 259 characters in all; each name is one
  // character too long for it, or fits exactly.
  std::string folder = Path("out/" + std::string(200 - Path("out/").size(), 'f'));
  ASSERT_EQ(folder.size(), 200u);
  ASSERT_EQ(Shell("mkdir " + Quote(folder)), 0);
  std::string fits(259 - 201, 'n'), tooLong(259 - 200, 'n');
  ZipBuilder zip;
  zip.Add(tooLong, "too long");
  zip.Add(std::string(300, 'x'), "far too long");
  zip.Add(fits, "fits");
  PackBuilt(zip);
  ui.answers = {"no", "no"};
  RunExtraction(Path("package.exe"), folder);
  EXPECT_EQ(ui.CallsStartingWith("AskRetry").size(), 2u);
  EXPECT_EQ(ReadFile(folder + "/" + fits), "fits");
  std::string listing;
  Shell("ls " + Quote(folder), &listing);
  EXPECT_EQ(listing, fits + "\n");
  EXPECT_EQ(ui.outcomes, (std::vector<int>{kEntryPathTooLong, kEntryPathTooLong, kEntryWritten}));
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
}

TEST_F(ExtractTest, DataThatFailsItsCrcFailsTheEntry) {
  ZipBuilder zip;
  zip.Add("bad.txt", "damaged data").crc32 = 0x12345678;
  zip.Add("good.txt", "good");
  ui.answers = {"no"};
  ExtractBuilt(zip);
  EXPECT_EQ(ui.CallsStartingWith("AskRetry").size(), 1u);
  EXPECT_NE(ui.CallsStartingWith("AskRetry")[0].find("bad.txt"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("out/good.txt")), "good");
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
}

TEST_F(ExtractTest, AWrongPasswordThatPassesTheCheckByteIsCaughtByTheCrcAndAskedAgain) {
  MakeTree();
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -0 -e -P secret ../c.zip a.txt"), 0);
  PackOrFail(Path("c.zip"), Path("package.exe"));
  // Find a wrong password whose check byte passes for this entry.
  std::string bytes = ReadFile(Path("c.zip"));
  const u8* local = (const u8*)bytes.data();
  const u8* header = local + LocalDataStart(local);
  u32 check = (u32)ReadLe16(local + kLocalTime) << 16;
  std::string wrong;
  for (int i = 0; wrong.empty(); i++) {
    std::snprintf(run.password, sizeof run.password, "w%d", i);
    if (CheckPassword(header, check)) wrong = run.password;
  }
  ResetRun();
  std::strcpy(run.password, wrong.c_str());
  ui.answers = {"yes", "secret"};
  RunExtraction(Path("package.exe"), Path("out"));
  EXPECT_EQ(ui.CallsStartingWith("AskRetry").size(), 1u);
  EXPECT_EQ(ui.CallsStartingWith("PromptPassword"), std::vector<std::string>{"PromptPassword a.txt"});
  EXPECT_EQ(ReadFile(Path("out/a.txt")), ReadFile(Path("tree/a.txt")));
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
}

TEST_F(ExtractTest, AShortWriteFailsTheEntry) {
  MakeTree();
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q ../d.zip a.txt && zip -q -0 ../s.zip a.txt"), 0);
  for (const char* archive : {"d.zip", "s.zip"}) {
    SCOPED_TRACE(archive);
    ResetRun();
    ui.Reset();
    faults.writeBudget = 5000;   // the disk fills after 5,000 bytes
    ui.answers = {"no"};
    PackAndExtract(archive);
    EXPECT_EQ(ui.CallsStartingWith("AskRetry").size(), 1u);
    EXPECT_EQ(run.abortFlag, 0);
    EXPECT_EQ(faults.openHandles, 0);
    faults.Reset();
  }
}

TEST_F(ExtractTest, ProgressOfInflatedOutputAndPumping) {
  MakeTree();
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q ../d.zip a.txt empty.txt"), 0);
  PackAndExtract("d.zip");
  ExpectFinished();
  // 100,000 bytes out of 100,000: 32768, 65536, 98304 and 100000 bytes accounted.
  std::vector<std::string> reports = ui.CallsStartingWith("ReportProgress");
  std::vector<std::string> expected = {"ReportProgress 0  Extracting: " + EnginePath(Path("out/a.txt")),
                                       "ReportProgress 327", "ReportProgress 655", "ReportProgress 983",
                                       "ReportProgress 1000",
                                       "ReportProgress 1000  Extracting: " + EnginePath(Path("out/empty.txt"))};
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(ui.pumps, 2 + 3);   // one per entry, and after 32768, 32768, 32768 (not the last 1,696)
}

TEST_F(ExtractTest, CancelAtEveryPumpEndsTheRunWithNothingOpenAndNothingWrittenAfter) {
  MakeTree();
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r ../d.zip ."), 0);
  PackOrFail(Path("d.zip"), Path("package.exe"));
  RunExtraction(Path("package.exe"), Path("out"));
  const int pumps = ui.pumps;
  ASSERT_GT(pumps, 8);
  for (int at = 1; at <= pumps; at++) {
    SCOPED_TRACE("cancel at pump " + std::to_string(at));
    ResetRun();
    ui.Reset();
    faults.Reset();
    ui.onPump = [at](int pump) {
      if (pump == at) {
        run.abortFlag = 1;
        faults.countWrites = true;
      }
    };
    RunExtraction(Path("package.exe"), Path("out" + std::to_string(at)));
    EXPECT_EQ(run.abortFlag, 1);
    EXPECT_EQ(faults.openHandles, 0);
    EXPECT_EQ(faults.writesCounted, 0);
    EXPECT_EQ(ui.pumps, at);
    EXPECT_TRUE(ui.CallsStartingWith("ReportDone 1").empty());
  }
}

TEST_F(ExtractTest, AFailedReadAtEachKindOfOffsetStopsTheRun) {
  MakeTree();
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -e -P pw ../c.zip a.txt && zip -q -0 ../s.zip a.txt"),
            0);
  enum Where { kCentral, kCentralName, kLocal, kData, kEncryptionHeader };
  struct Case {
    const char* archive;
    const char* what;
    Where where;
    long long beyond;   // bytes past the place
  } cases[] = {
      {"s.zip", "central header", kCentral, 10},
      {"s.zip", "name in the central header", kCentralName, 1},
      {"s.zip", "local header", kLocal, 10},
      {"s.zip", "stored data", kData, 4000},
      {"c.zip", "encryption header", kEncryptionHeader, 6},
      {"c.zip", "inflated data", kData, 12 + 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string zip = ReadFile(Path(c.archive));
    const u8* local = (const u8*)zip.data();
    long long dataStart = LocalDataStart(local);
    ResetRun();
    ui.Reset();
    faults.Reset();
    PackOrFail(Path(c.archive), Path("package.exe"));
    OpenAsStub(Path("package.exe"));
    long long base = run.readPos, central = run.directoryOffset;
    PlatformClose(run.archiveFile);
    ResetRun();
    long long at[] = {central, central + kCentralHeaderSize, base, base + dataStart, base + dataStart};
    // Armed once the package is open: the run's reads fail, not the summary's.
    ui.onPump = [&](int) {
      faults.failReadAt = at[c.where] + c.beyond;
      faults.readFailPath = "package.exe";
    };
    std::strcpy(run.password, "pw");
    RunExtraction(Path("package.exe"), Path("out"));
    EXPECT_EQ(run.abortFlag, 1);
    EXPECT_TRUE(ui.CallsStartingWith("ReportDone").empty());
    EXPECT_TRUE(ui.CallsStartingWith("AskRetry").empty());
    EXPECT_EQ(faults.openHandles, 0);
  }
}

TEST_F(ExtractTest, HeadersBehindTheEndOfTheFileStopTheRun) {
  // Offsets patched into a package: a local header behind the end of the
  // file, one past what a file offset holds, a central directory whose
  // first header would run past the end.
  struct Case {
    const char* what;
    int field;          // offset in the end record or in the central header
    bool inEndRecord;
    int64_t fromEnd;    // the value, counted back from the package's end (or absolute when < 0)
  } cases[] = {
      {"local header at the end", kCentralLocalHeaderOffset, false, 20},
      {"local header offset past 2 GiB", kCentralLocalHeaderOffset, false, -0xFFFFFFF0LL},
      {"central header cut short", kEndDirectoryOffset, true, 10},
  };
  // The summary finds the cut directory damaged: nothing is read from it,
  // and the run does not report itself finished.
  ZipBuilder zip;
  zip.Add("a.txt", "aaaa");
  WriteFile(Path("built.zip"), zip.Build());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    PackOrFail(Path("built.zip"), Path("package.exe"));
    std::string package = ReadFile(Path("package.exe"));
    size_t end = package.size() - kEndRecordSize;
    size_t central = ReadLe32((const u8*)package.data() + end + kEndDirectoryOffset);
    uint32_t value = (uint32_t)(c.fromEnd < 0 ? -c.fromEnd : (int64_t)package.size() - c.fromEnd);
    size_t at = (c.inEndRecord ? end : central) + c.field;
    for (int i = 0; i < 4; i++) package[at + i] = (char)(value >> (8 * i));
    WriteFile(Path("package.exe"), package);
    RunExtraction(Path("package.exe"), Path("out"));
    if (c.inEndRecord) {
      EXPECT_EQ(run.archiveDamaged, kDamageDirectory);
      EXPECT_EQ(ui.calls, (std::vector<std::string>{"ReportDone 0"}));
    } else {
      EXPECT_EQ(run.abortFlag, 1);
      EXPECT_TRUE(ui.CallsStartingWith("ReportDone").empty());
    }
    EXPECT_FALSE(Exists(Path("out/a.txt")));
  }
}

TEST_F(ExtractTest, ExtremeHeaderValuesNeitherTrapNorRunAway) {
  // Sizes of 4 GiB - 1 and totals that wrap: the sanitizers would catch any
  // undefined arithmetic; the run ends.
  ZipBuilder zip;
  zip.Add("huge.bin", "abc");
  zip.Add("wrap1", "").uncompressedSize = 0x7FFFFFFFu;
  zip.Add("wrap2", "").uncompressedSize = 0x7FFFFFFFu;
  PackBuilt(zip);
  // The packer refuses data that runs past the archive: the size goes in
  // afterwards (0xFFFFFFFF would mean ZIP64).
  std::string package = ReadFile(Path("package.exe"));
  size_t directory = ReadLe32((const u8*)package.data() + package.size() - kEndRecordSize + kEndDirectoryOffset);
  for (int i = 0; i < 4; i++) package[directory + kCentralCompressedSize + i] = (char)(0xFFFFFFFEu >> (8 * i));
  WriteFile(Path("package.exe"), package);
  RunExtraction(Path("package.exe"), Path("out"));
  EXPECT_EQ(run.abortFlag, 1);   // the stored copy runs out of package
}

}  // namespace
