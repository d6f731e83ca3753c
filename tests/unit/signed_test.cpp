// Signed packages: signed at test time with osslsigncode and a self-signed
// certificate, read by ksfx and by the engine only in front of their
// certificate table, whatever that table's unsigned bytes hold.
#include <cstring>
#include <nlohmann/json.hpp>

#include "package/zip_format.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"

namespace {

// Where the security directory lies in a PE32 file, worked out here from
// the header layout (the DOS header's pointer at 0x3C, "PE\0\0", the
// 20-byte file header, 96 bytes of optional header, then eight-byte data
// directories of which the security directory is the fifth), apart from
// the engine's own constants.
size_t SecurityDirectory(const std::string& file) {
  return ReadLe32((const u8*)file.data() + 0x3C) + 4 + 20 + 96 + 4 * 8;
}

class SignedTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("tree/sub")) + " " + Quote(Path("out"))), 0);
    WriteFile(Path("tree/readme.txt"), TestContent(9000, 1, true));
    WriteFile(Path("tree/sub/data.bin"), TestContent(150000, 2, false));
    WriteFile(Path("tree/sub/notes.txt"), TestContent(40000, 3, true));
    ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && find . -exec touch -d '2024-05-06 07:08:10' {} +"), 0);
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem "
                    "-out cert.pem -days 30 -subj /CN=Kestrune-Test 2>&1"),
              0);
  }

  // Signs in into out (which may be in itself) with the test's certificate.
  void Sign(const std::string& in, const std::string& out) {
    std::string output;
    ASSERT_EQ(Shell("osslsigncode sign -certs " + Quote(Path("cert.pem")) + " -key " + Quote(Path("key.pem")) +
                        " -h sha256 -in " + Quote(in) + " -out " + Quote(Path("signing.tmp")) + " && mv " +
                        Quote(Path("signing.tmp")) + " " + Quote(out),
                    &output),
              0)
        << output;
  }

  // "" when osslsigncode verifies file's signature, its digest that of the
  // bytes as they are; else what it said.
  std::string Verify(const std::string& file) {
    std::string output;
    int status =
        Shell("osslsigncode verify -CAfile " + Quote(Path("cert.pem")) + " -in " + Quote(file), &output);
    auto digest = [&](const char* label) {
      size_t at = output.find(label);
      if (at == std::string::npos) return std::string("none");
      size_t from = output.find(':', at) + 1, to = output.find('\n', at);
      return output.substr(from, to - from);
    };
    bool intact = digest("Current message digest") == digest("Calculated message digest") &&
                  digest("Current message digest") != "none";
    return status == 0 && intact && output.find("Signature verification: ok") != std::string::npos ? "" : output;
  }

  int Ksfx(const std::string& args, std::string* output) {
    return Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " < /dev/null", output);
  }

  // Runs the engine over package into a fresh out/ and checks that every
  // entry of archive, and nothing else, was written.
  void ExpectExtractsAs(const std::string& package, const std::string& archive) {
    Shell("rm -rf " + Quote(Path("out")) + " && mkdir " + Quote(Path("out")));
    ui.Reset();
    ResetRun();
    RunExtraction(package, Path("out"));
    EXPECT_EQ(run.abortFlag, 0);
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_EQ(ui.calls.back(), "ReportDone 1");
    EXPECT_EQ(CompareWithZipfile(archive, Path("out")), "");
  }
};

TEST_F(SignedTest, EachPaddingBeforeTheTableKeepsTheDigestAndExtracts) {
  // Archive comments of 0 to 7 bytes give packages of every length modulo
  // 8, and so every padding the signature puts in front of its table.
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r ../base.zip ."), 0);
  for (int comment = 0; comment < 8; comment++) {
    SCOPED_TRACE("comment of " + std::to_string(comment) + " bytes");
    std::string zip = Path("c" + std::to_string(comment) + ".zip");
    ASSERT_EQ(Shell("cp " + Quote(Path("base.zip")) + " " + Quote(zip) + " && python3 -c \"import zipfile, sys\n"
                    "with zipfile.ZipFile(sys.argv[1], 'a') as z: z.comment = b'c' * " + std::to_string(comment) +
                    "\" " + Quote(zip)),
              0);
    PackOrFail(zip, Path("pkg.exe"));
    const size_t unsignedLength = ReadFile(Path("pkg.exe")).size();
    Sign(Path("pkg.exe"), Path("signed.exe"));
    EXPECT_EQ(Verify(Path("signed.exe")), "");

    std::string file = ReadFile(Path("signed.exe"));
    const u8* directory = (const u8*)file.data() + SecurityDirectory(file);
    const uint32_t table = ReadLe32(directory), size = ReadLe32(directory + 4);
    EXPECT_EQ(table, (unsignedLength + 7) / 8 * 8);
    EXPECT_EQ(table + size, file.size());

    std::string output;
    ASSERT_EQ(Ksfx("info --json signed.exe", &output), 0) << output;
    nlohmann::json info = nlohmann::json::parse(output);
    EXPECT_EQ(info["signed"], true);
    EXPECT_EQ(info["certificateTableSize"], size);
    EXPECT_EQ(info["entryCount"], 4);
    EXPECT_EQ(Ksfx("test signed.exe", &output), 0) << output;
    EXPECT_NE(output.find("signed: the whole archive lies in the signed part\n"), std::string::npos) << output;
    ExpectExtractsAs(Path("signed.exe"), zip);
    // And ksfx extract writes the same.
    Shell("rm -rf " + Quote(Path("out")));
    EXPECT_EQ(Ksfx("extract -q -d out signed.exe", &output), 0) << output;
    EXPECT_EQ(CompareWithZipfile(zip, Path("out")), "");
  }
}

TEST_F(SignedTest, InfoShowsWhetherAPackageIsSigned) {
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r ../a.zip ."), 0);
  PackOrFail(Path("a.zip"), Path("pkg.exe"));
  Sign(Path("pkg.exe"), Path("signed.exe"));
  std::string file = ReadFile(Path("signed.exe"));
  const u8* directory = (const u8*)file.data() + SecurityDirectory(file);
  auto grouped = [](uint32_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); i++) out += (i && (digits.size() - i) % 3 == 0 ? "," : "") + digits.substr(i, 1);
    return out;
  };
  struct Case {
    const char* package;
    std::string line;
  } cases[] = {
      {"pkg.exe", "Signed:            no\n"},
      {"signed.exe", "Signed:            yes (certificate table of " + grouped(ReadLe32(directory + 4)) +
                         " bytes at " + grouped(ReadLe32(directory)) + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    std::string output;
    EXPECT_EQ(Ksfx(std::string("info ") + c.package, &output), 0) << output;
    EXPECT_NE(output.find(c.line), std::string::npos) << output;
  }
}

// ksfx test checks that the archive ends before the table: an end record
// whose comment (which nothing reads) runs on into the table fails it,
// and one that ends right at the table passes.
TEST_F(SignedTest, TestFailsAnArchiveThatRunsIntoTheTable) {
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r ../a.zip ."), 0);
  PackOrFail(Path("a.zip"), Path("pkg.exe"));
  Sign(Path("pkg.exe"), Path("signed.exe"));
  const std::string file = ReadFile(Path("signed.exe"));
  const uint32_t table = ReadLe32((const u8*)file.data() + SecurityDirectory(file));
  const size_t end = file.rfind("PK\5\6", table);
  ASSERT_NE(end, std::string::npos);
  struct Case {
    int beyond;   // bytes the comment runs past the table
    int code;
  } cases[] = {{0, 0}, {1, 2}, {100, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("the comment runs " + std::to_string(c.beyond) + " bytes into the table");
    std::string patched = file;
    WriteLe16((u8*)&patched[end + kEndCommentLength], (uint16_t)(table - end - kEndRecordSize + c.beyond));
    WriteFile(Path("patched.exe"), patched);
    std::string output;
    EXPECT_EQ(Ksfx("test patched.exe", &output), c.code) << output;
    EXPECT_EQ(output.find("runs on into the certificate table") != std::string::npos, c.code != 0) << output;
  }
  // A run stopped for a password no one gave ends with 4 in test as in
  // extract, the fault in the signed part said all the same.
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r -P pw ../locked.zip ."), 0);
  PackOrFail(Path("locked.zip"), Path("locked.exe"));
  Sign(Path("locked.exe"), Path("signed-locked.exe"));
  std::string patched = ReadFile(Path("signed-locked.exe"));
  const uint32_t lockedTable = ReadLe32((const u8*)patched.data() + SecurityDirectory(patched));
  const size_t lockedEnd = patched.rfind("PK\5\6", lockedTable);
  ASSERT_NE(lockedEnd, std::string::npos);
  WriteLe16((u8*)&patched[lockedEnd + kEndCommentLength], (uint16_t)(lockedTable - lockedEnd - kEndRecordSize + 1));
  WriteFile(Path("patched.exe"), patched);
  std::string output;
  EXPECT_EQ(Shell("cd " + Quote(dir) + " && env -u KSFX_PASSWORD " + Quote(KSFX_TOOL) + " test patched.exe < /dev/null",
                  &output),
            4)
      << output;
  EXPECT_NE(output.find("runs on into the certificate table"), std::string::npos) << output;
  EXPECT_EQ(Shell("cd " + Quote(dir) + " && env -u KSFX_PASSWORD " + Quote(KSFX_TOOL) +
                      " extract -q -d out patched.exe < /dev/null",
                  &output),
            4)
      << output;
}

// A forged archive (its local header, central directory and end record,
// offsets counted from the start of the file) put into the certificate
// table, which the table's two size fields are made to cover: the
// signature stays intact, and nothing reads the forged entry.
TEST_F(SignedTest, AnArchiveForgedInTheCertificateTableIsNeverRead) {
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r ../a.zip ."), 0);
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 -c \"import zipfile\n"
                  "with zipfile.ZipFile('forged.zip', 'w') as z: z.writestr('forged.txt', 'not signed')\""),
            0);
  PackOrFail(Path("a.zip"), Path("pkg.exe"));
  Sign(Path("pkg.exe"), Path("signed.exe"));
  std::string file = ReadFile(Path("signed.exe"));
  const size_t directory = SecurityDirectory(file);
  const uint32_t table = ReadLe32((const u8*)file.data() + directory);

  std::string forged = ReadFile(Path("forged.zip"));
  u8* f = (u8*)&forged[0];
  const uint32_t base = (uint32_t)file.size();
  const size_t central = forged.find("PK\1\2"), end = forged.rfind("PK\5\6");
  ASSERT_NE(central, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  WriteLe32(f + central + kCentralLocalHeaderOffset, ReadLe32(f + central + kCentralLocalHeaderOffset) + base);
  WriteLe32(f + end + kEndDirectoryOffset, ReadLe32(f + end + kEndDirectoryOffset) + base);
  forged.append((8 - forged.size() % 8) % 8, '\0');
  file += forged;
  u8* p = (u8*)&file[0];
  WriteLe32(p + directory + 4, ReadLe32(p + directory + 4) + (uint32_t)forged.size());
  WriteLe32(p + table, ReadLe32(p + table) + (uint32_t)forged.size());   // the certificate's own length
  WriteFile(Path("forged.exe"), file);
  EXPECT_EQ(Verify(Path("forged.exe")), "");

  ExpectExtractsAs(Path("forged.exe"), Path("a.zip"));
  std::string output;
  EXPECT_EQ(Ksfx("list forged.exe", &output), 0) << output;
  EXPECT_EQ(output.find("forged.txt"), std::string::npos) << output;
  EXPECT_EQ(Ksfx("test forged.exe", &output), 0) << output;
  EXPECT_NE(output.find("4 entries OK"), std::string::npos) << output;

  // The forgery itself is sound: with the security directory cleared, the
  // package is read to its end, and the forged entry is all there is.
  std::memset(p + directory, 0, 8);
  WriteFile(Path("cleared.exe"), file);
  EXPECT_EQ(Ksfx("list cleared.exe", &output), 0) << output;
  EXPECT_NE(output.find("forged.txt"), std::string::npos) << output;
}

// Only the first volume of a set can be signed: its share of the archive
// ends at its table, and the set extracts as it did unsigned, with a
// forged local header in the table or not.
TEST_F(SignedTest, ASignedFirstVolumeEndsItsShareOfTheSetAtItsTable) {
  for (const char* level : {"-0", "-6"}) {
    for (bool forgedHeader : {false, true}) {
      SCOPED_TRACE(std::string("zip ") + level + (forgedHeader ? ", a local header forged in the table" : ""));
      Shell("rm -rf " + Quote(Path("set")) + " " + Quote(Path("a.zip")) + " && mkdir " + Quote(Path("set")));
      ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r " + level + " ../a.zip ."), 0);
      // Volumes of 100,003 bytes: the first is cut in the data of an entry,
      // at a length the packer keeps to a multiple of 8.
      PackVolumesOrFail(Path("a.zip"), Path("set/setup.exe"), 100003);
      ASSERT_TRUE(Exists(Path("set/setup-2.exe")));
      Sign(Path("set/setup.exe"), Path("set/setup.exe"));
      if (forgedHeader) {
        std::string file = ReadFile(Path("set/setup.exe"));
        std::string header(kLocalHeaderSize, '\0');
        WriteLe32((u8*)&header[0], ZipSignature(kLocalKind));
        WriteLe16((u8*)&header[kLocalNameLength], 6);
        header += "forged";
        header.append((8 - header.size() % 8) % 8, '\0');
        const size_t directory = SecurityDirectory(file);
        const uint32_t table = ReadLe32((const u8*)&file[directory]);
        WriteLe32((u8*)&file[directory + 4], ReadLe32((const u8*)&file[directory + 4]) + (uint32_t)header.size());
        WriteLe32((u8*)&file[table], ReadLe32((const u8*)&file[table]) + (uint32_t)header.size());
        WriteFile(Path("set/setup.exe"), file + header);
      }
      EXPECT_EQ(Verify(Path("set/setup.exe")), "");
      ExpectExtractsAs(Path("set/setup.exe"), Path("a.zip"));
      EXPECT_FALSE(Exists(Path("out/forged")));
      // ksfx test says what the signature covers: volume 1, not the set.
      std::string output;
      EXPECT_EQ(Ksfx("test set/setup.exe", &output), 0) << output;
      EXPECT_EQ(output.find("the whole archive lies in the signed part"), std::string::npos) << output;
      EXPECT_NE(output.find("signed: volume 1 only"), std::string::npos) << output;
    }
  }
}

// A security directory that names no table of this package (inside the
// stub or the settings, running past the end of the file) is not taken
// for one: the whole file is read. One that does cuts the archive off.
TEST_F(SignedTest, OnlyATableBehindTheSettingsAndInsideTheFileIsTaken) {
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q -r ../a.zip ."), 0);
  PackOrFail(Path("a.zip"), Path("pkg.exe"));
  const std::string plain = ReadFile(Path("pkg.exe"));
  const uint32_t length = (uint32_t)plain.size();
  struct Case {
    const char* what;
    uint32_t table, size;
    bool taken;
  } cases[] = {
      {"none", 0, 0, false},
      {"inside the stub", 1024, 100, false},
      {"at the settings", kSettingsOffset, 16, false},
      {"past the end", length + 8, 8, false},
      {"running past the end", length - 8, 16, false},
      {"the last 8 bytes", length - 8, 8, true},
      {"a table of no bytes at the end", length, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = plain;
    const size_t directory = SecurityDirectory(file);
    WriteLe32((u8*)&file[directory], c.table);
    WriteLe32((u8*)&file[directory + 4], c.size);
    WriteFile(Path("patched.exe"), file);
    std::string output;
    // Cut off in front of its last 8 bytes, the package has lost the end
    // of its end record, and is damaged.
    const bool cut = c.taken && c.table < length;
    EXPECT_EQ(Ksfx("info --json patched.exe", &output), cut ? 2 : 0) << output;
    // The damage is said on stderr, around the object on stdout.
    size_t from = output.find('{');
    ASSERT_NE(from, std::string::npos) << output;
    nlohmann::json info = nlohmann::json::parse(output.substr(from, output.rfind('}') + 1 - from));
    EXPECT_EQ(info["signed"], c.taken);
    EXPECT_EQ(info["damaged"], cut);
    if (!cut) ExpectExtractsAs(Path("patched.exe"), Path("a.zip"));
  }
}

}  // namespace
