// AES-encrypted entries (WinZip's format) through the whole extraction:
// archives that 7-Zip and bsdtar encrypt with each key strength, the
// password question, and the damage the authentication code and AE-1's
// CRC-32 must catch, entry by entry.
#include <cstring>

#include "crypt/winzip_aes.h"
#include "frontend/services.h"
#include "package/zip_format.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/seven_zip.h"

namespace {

const char kUtf8Password[] = "p\xc3\xa4sswort";   // "pässwort" in UTF-8
const char kAnsiPassword[] = "p\xe4sswort";       // the same in Windows-1252

// Where one entry of an archive lies, from its central record.
struct EntryAt {
  size_t central;      // its central record
  size_t local;        // its local header
  size_t data;         // its data: salt, verifier, encrypted bytes, code
  uint32_t size;       // compressed size, all of that included
};

EntryAt FindEntry(const std::string& zip, const std::string& name) {
  const u8* z = (const u8*)zip.data();
  const u8* end = z + zip.size() - kEndRecordSize;  // archives without a comment
  size_t at = ReadLe32(end + kEndDirectoryOffset);
  for (int n = ReadLe16(end + kEndEntryCount); n > 0; n--) {
    const u8* c = z + at;
    int nameLength = ReadLe16(c + kCentralNameLength);
    if (std::string((const char*)c + kCentralHeaderSize, nameLength) == name) {
      size_t local = ReadLe32(c + kCentralLocalHeaderOffset);
      size_t data = local + kLocalHeaderSize + ReadLe16(z + local + kLocalNameLength) +
                    ReadLe16(z + local + kLocalExtraLength);
      return {at, local, data, ReadLe32(c + kCentralCompressedSize)};
    }
    at += kCentralHeaderSize + nameLength + ReadLe16(c + kCentralExtraLength) + ReadLe16(c + kCentralCommentLength);
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

class AesExtractTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string tree = Path("tree");
    ASSERT_EQ(Shell("mkdir -p " + Quote(tree + "/bin") + " " + Quote(Path("out"))), 0);
    WriteFile(tree + "/a.txt", TestContent(100000, 1, true));
    WriteFile(tree + "/bin/data.bin", TestContent(70000, 2, false));
    WriteFile(tree + "/note.txt", "a short note\n");
  }

  // Makes the archive name with command, run in the tree (writing ../name).
  std::string Make(const std::string& name, const std::string& command) {
    EXPECT_EQ(Shell("cd " + Quote(Path("tree")) + " && " + command), 0) << command;
    return ReadFile(Path(name));
  }

  void PackAndExtract(const std::string& zip) {
    WriteFile(Path("in.zip"), zip);
    PackOrFail(Path("in.zip"), Path("package.exe"));
    RunExtraction(Path("package.exe"), Path("out"));
  }

  // Whether out/name holds what the tree's file holds.
  bool Extracted(const std::string& name) {
    return Exists(Path("out/" + name)) && ReadFile(Path("out/" + name)) == ReadFile(Path("tree/" + name));
  }

  // Runs the extraction again with the same fixture from a fresh record.
  void Fresh() {
    ResetRun();
    ui.Reset();
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("out")) + " && mkdir " + Quote(Path("out"))), 0);
  }
};

TEST_F(AesExtractTest, ArchivesOfSevenZipAndBsdtarOpenWithTheTypedPassword) {
  struct Producer {
    const char* what;
    std::string command;
    std::string password;
  } producers[] = {
      {"7-Zip AES-256", SevenZip() + " a -tzip -mem=AES256 -psecret -bso0 -bsp0 ../x.zip .", "secret"},
      {"7-Zip AES-192", SevenZip() + " a -tzip -mem=AES192 -psecret -bso0 -bsp0 ../x.zip .", "secret"},
      {"7-Zip AES-128 stored", SevenZip() + " a -tzip -mx=0 -mem=AES128 -psecret -bso0 -bsp0 ../x.zip .", "secret"},
      {"bsdtar AES-256, non-ASCII password",
       std::string("bsdtar --format zip --options zip:encryption=aes256 --passphrase '") + kUtf8Password +
           "' -cf ../x.zip .",
       kUtf8Password},
      {"bsdtar AES-128", "bsdtar --format zip --options zip:encryption=aes128 --passphrase secret -cf ../x.zip .",
       "secret"},
  };
  for (const Producer& p : producers) {
    SCOPED_TRACE(p.what);
    Fresh();
    ASSERT_EQ(Shell("rm -f " + Quote(Path("x.zip"))), 0);
    std::string zip = Make("x.zip", p.command);
    ui.answers = {p.password};
    PackAndExtract(zip);
    EXPECT_EQ(run.abortFlag, 0);
    EXPECT_EQ(ui.CallsStartingWith("PromptPassword").size(), 1u);   // asked once, kept for the rest
    EXPECT_TRUE(ui.CallsStartingWith("AskRetry").empty());
    for (const char* name : {"a.txt", "bin/data.bin", "note.txt"}) EXPECT_TRUE(Extracted(name)) << name;
    // The password goes with the run.
    EXPECT_EQ(run.password[0], 0);
    EXPECT_EQ(run.passwordUtf8[0], 0);
  }
}

// AES entries take the password's UTF-8 form, whatever the code page's
// form of it is.
TEST_F(AesExtractTest, TheUtf8FormOfAGivenPasswordOpensAesEntries) {
  std::string zip = Make("x.zip", std::string("bsdtar --format zip --options zip:encryption=aes256 --passphrase '") +
                                      kUtf8Password + "' -cf ../x.zip .");
  std::strcpy(run.password, kAnsiPassword);
  std::strcpy(run.passwordUtf8, kUtf8Password);
  PackAndExtract(zip);
  EXPECT_EQ(run.abortFlag, 0);
  EXPECT_TRUE(ui.CallsStartingWith("PromptPassword").empty());
  EXPECT_TRUE(Extracted("a.txt"));
}

// The verifier turns a wrong password away before anything is written.
TEST_F(AesExtractTest, AWrongPasswordIsAskedAgainAndCancelWritesNothing) {
  std::string zip = Make("x.zip", SevenZip() + " a -tzip -mem=AES256 -psecret -bso0 -bsp0 ../x.zip .");
  std::strcpy(run.password, "wrong");
  std::strcpy(run.passwordUtf8, "wrong");
  ui.answers = {"also wrong", "cancel"};
  PackAndExtract(zip);
  EXPECT_EQ(run.abortFlag, 1);
  EXPECT_EQ(ui.CallsStartingWith("PromptPassword").size(), 2u);
  std::string listing;
  Shell("find " + Quote(Path("out")) + " -type f", &listing);
  EXPECT_EQ(listing, "");
  EXPECT_EQ(run.password[0], 0);
}

// One changed byte fails its entry as damaged: its file goes, the other
// entries are written. For AE-1 the CRC-32 is checked as well as the code.
TEST_F(AesExtractTest, AChangedByteFailsItsEntryAndTheOthersAreWritten) {
  std::string sevenZip = Make("7z.zip", SevenZip() + " a -tzip -mem=AES256 -psecret -bso0 -bsp0 ../7z.zip .");
  std::string bsdtar =
      Make("bsd.zip", "bsdtar --format zip --options zip:encryption=aes256 --passphrase secret -cf ../bsd.zip a.txt bin note.txt");
  struct Damage {
    const char* what;
    const std::string* zip;
    bool crcField;      // the byte is the CRC-32's (local and central); else at offset from the data's end
    size_t fromEnd;     // 1: the code's last byte; 11 and more: encrypted data
  } damages[] = {
      {"an encrypted byte", &sevenZip, false, 5000},
      {"the last encrypted byte", &sevenZip, false, kAesCodeSize + 1},
      {"the code's first byte", &sevenZip, false, kAesCodeSize},
      {"the code's last byte", &bsdtar, false, 1},
      {"AE-1's CRC-32", &bsdtar, true, 0},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    Fresh();
    std::string zip = *d.zip;
    EntryAt a = FindEntry(zip, "a.txt");
    if (d.crcField) {
      zip[a.local + kLocalCrc] ^= 1;
      zip[a.central + kCentralCrc] ^= 1;
    } else {
      zip[a.data + a.size - d.fromEnd] ^= 1;
    }
    std::strcpy(run.password, "secret");
    std::strcpy(run.passwordUtf8, "secret");
    ui.answers = {"no"};   // no retry
    PackAndExtract(zip);
    EXPECT_EQ(run.abortFlag, 0);
    EXPECT_FALSE(Exists(Path("out/a.txt")));
    EXPECT_TRUE(Extracted("bin/data.bin"));
    EXPECT_TRUE(Extracted("note.txt"));
    EXPECT_EQ(ui.CallsStartingWith("AskRetry").size(), 1u);
    int failed = 0;
    for (int outcome : ui.outcomes) failed += outcome == kEntryFailed;
    EXPECT_EQ(failed, 1);
  }
}

// The same through ksfx, over libcrypto: a package of its own with one
// byte of a.txt changed tests and extracts with exit code 1, naming the
// entry; a wrong password stops with 4 and writes nothing.
TEST_F(AesExtractTest, KsfxNamesTheDamagedEntryAndExitsOne) {
  auto ksfx = [&](const std::string& args, std::string* output) {
    return Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " < /dev/null", output);
  };
  std::string output;
  ASSERT_EQ(ksfx("pack -q --stub " + Quote(KSFX_STUB) + " -p secret -o ours.exe tree", &output), 0) << output;
  // a.txt's local header, found by its signature and name; its data's middle byte changed.
  std::string package = ReadFile(Path("ours.exe"));
  size_t at = package.find(std::string("PK\3\4", 4), kStubSize);
  while (at != std::string::npos && package.compare(at + kLocalHeaderSize, 5, "a.txt") != 0)
    at = package.find(std::string("PK\3\4", 4), at + 1);
  ASSERT_NE(at, std::string::npos);
  const u8* local = (const u8*)package.data() + at;
  size_t data = at + kLocalHeaderSize + ReadLe16(local + kLocalNameLength) + ReadLe16(local + kLocalExtraLength);
  package[data + ReadLe32(local + kLocalCompressedSize) / 2] ^= 1;
  WriteFile(Path("bad.exe"), package);
  EXPECT_EQ(ksfx("test -p secret bad.exe", &output), 1) << output;
  EXPECT_NE(output.find("failed: a.txt (it does not decode to its CRC-32 or its AES code"), std::string::npos)
      << output;
  EXPECT_EQ(ksfx("extract -q -d back -p secret bad.exe", &output), 1) << output;
  EXPECT_FALSE(Exists(Path("back/a.txt")));
  EXPECT_EQ(ReadFile(Path("back/note.txt")), ReadFile(Path("tree/note.txt")));
  EXPECT_EQ(ksfx("extract -q -d wrong -p wrong ours.exe", &output), 4) << output;
  std::string listing;
  Shell("find " + Quote(Path("wrong")) + " -type f", &listing);
  EXPECT_EQ(listing, "");
}

}  // namespace
