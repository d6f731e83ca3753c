// ksfx pack refuses archives whose entries the stub cannot extract, made at
// test time by the producers that write them; --force packs them, and ksfx
// test and extract then name each entry's reason.
#include <algorithm>
#include <sstream>

#include "frontend/services.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/seven_zip.h"

namespace {

class RefusalTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // a.txt shrinks, so 7-Zip compresses it by the method asked for; b.txt
    // does not, and is stored.
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("payload"))), 0);
    WriteFile(Path("payload/a.txt"), TestContent(6000, 1, true));
    WriteFile(Path("payload/b.txt"), "b\n");
  }
  // Runs ksfx with args in the scratch folder, with no terminal; its exit
  // status, and what it printed on stdout and stderr in output.
  int Ksfx(const std::string& args, std::string* output) {
    return Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " < /dev/null", output);
  }
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const char kSevenZipAdd[] = " a -tzip -bso0 -bsp0 ";
const char kPython[] = "python3 -c \"import zipfile\n";
// Edits of in.zip for the encryptions no producer at hand writes: method
// 99 whose AES field is renamed away, and PKWARE's strong encryption
// (flags bit 6) set on the entries of a traditionally encrypted archive.
const char kNoAesField[] =
    " && python3 -c \"d = open('in.zip', 'rb').read(); "
    "open('in.zip', 'wb').write(d.replace(bytes([1, 0x99, 7, 0]), bytes([2, 0x99, 7, 0])))\"";
const char kStrongFlag[] =
    " && python3 -c \"import struct\n"
    "d = bytearray(open('in.zip', 'rb').read()); i = d.find(b'PK\\1\\2')\n"
    "while i >= 0:\n"
    "    d[i + 8] |= 0x40; d[struct.unpack_from('<I', d, i + 42)[0] + 6] |= 0x40; i = d.find(b'PK\\1\\2', i + 4)\n"
    "open('in.zip', 'wb').write(d)\"";

// One producer's archive, the lines ksfx pack refuses it with (each line
// "ksfx pack: " and one of these), and what ksfx test says of each such
// entry once packed with --force ("" where it extracts, or the package
// cannot be made at all).
struct Refusal {
  const char* what;
  std::string make;                       // run in the scratch folder; makes in.zip
  std::vector<std::string> refused;       // "NAME: REASON", in directory order
  std::vector<std::string> testLines;     // lines ksfx test prints of the forced package
  int testCode = 1;                       // its exit code
  bool forceable = true;                  // --force makes a package
};

const Refusal kRefusals[] = {
    {"7-Zip LZMA", "cd payload && " + SevenZip() + kSevenZipAdd + "-mm=LZMA ../in.zip a.txt b.txt",
     {"a.txt: method 14 not supported: LZMA"},
     {"failed: a.txt (method 14 not supported: LZMA)"}},
    {"7-Zip BZip2", "cd payload && " + SevenZip() + kSevenZipAdd + "-mm=BZip2 ../in.zip a.txt b.txt",
     {"a.txt: method 12 not supported: BZip2"},
     {"failed: a.txt (method 12 not supported: BZip2)"}},
    {"7-Zip Deflate64", "cd payload && " + SevenZip() + kSevenZipAdd + "-mm=Deflate64 ../in.zip a.txt b.txt",
     {"a.txt: method 9 not supported: Deflate64"},
     {"failed: a.txt (method 9 not supported: Deflate64)"}},
    // The right password is given: the entries still are not asked for it.
    {"method 99 without its AES field",
     "cd payload && " + SevenZip() + kSevenZipAdd + "-mem=AES256 -psecret ../in.zip a.txt b.txt && cd .." +
         kNoAesField,
     {"a.txt: strong encryption not supported", "b.txt: strong encryption not supported"},
     {"failed: a.txt (strong encryption not supported)", "failed: b.txt (strong encryption not supported)"}},
    {"PKWARE strong encryption",
     "cd payload && " + SevenZip() + kSevenZipAdd + "-mem=ZipCrypto -psecret ../in.zip a.txt b.txt && cd .." +
         kStrongFlag,
     {"a.txt: strong encryption not supported", "b.txt: strong encryption not supported"},
     {"failed: a.txt (strong encryption not supported)", "failed: b.txt (strong encryption not supported)"}},
    {"Python BZIP2", std::string(kPython) +
                         "with zipfile.ZipFile('in.zip', 'w', zipfile.ZIP_BZIP2) as z:\n"
                         "    z.writestr('x.txt', 'x' * 5000); z.writestr('y/', '')\"",
     {"x.txt: method 12 not supported: BZip2"},
     {"failed: x.txt (method 12 not supported: BZip2)"}},
    {"zip -y with a link", "cd payload && ln -s a.txt link && zip -q -y ../in.zip a.txt link",
     {"link: a symbolic link (the stub would write a file holding its target's name)"},
     {"passed over: link (a symbolic link, written as a file holding its target)"}, 1},
    {"names Windows merges or changes", std::string(kPython) +
                            "with zipfile.ZipFile('in.zip', 'w') as z:\n"
                            "    z.writestr('\\u0141.txt', 'a'); z.writestr('\\u0142.txt', 'b'); z.writestr('x.', 'c')\"",
     {"\xC5\x82.txt: Windows takes its name for an earlier entry's (another case, or the same name): the stub "
      "passes it over",
      "x.: unsafe name (outside the destination, a device, no name, or one Windows changes or refuses): the stub "
      "passes it over"},
     {"passed over: \xC5\x82.txt (Windows takes its name for a file written before it)",
      "passed over: x. (unsafe name: outside the destination, a device, empty, with a NUL byte, not the UTF-8 it "
      "claims, or one Windows changes or refuses)"}},
    {"a name with ../", std::string(kPython) +
                            "with zipfile.ZipFile('in.zip', 'w') as z:\n"
                            "    z.writestr('ok.txt', 'ok'); z.writestr('../evil.txt', 'x'); z.writestr('sub/../../up.txt', 'y')\"",
     {"../evil.txt: unsafe name (outside the destination, a device, no name, or one Windows changes or refuses): the stub passes it over",
      "sub/../../up.txt: unsafe name (outside the destination, a device, no name, or one Windows changes or refuses): the stub passes it over"},
     {"passed over: ../evil.txt (unsafe name: outside the destination, a device, empty, with a NUL byte, not "
      "the UTF-8 it claims, or one Windows changes or refuses)",
      "passed over: sub/../../up.txt (unsafe name: outside the destination, a device, empty, with a NUL byte, not "
      "the UTF-8 it claims, or one Windows changes or refuses)"}},
};

TEST_F(RefusalTest, EachEntryTheStubCannotExtractIsNamedWithItsReasonAndNothingIsWritten) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    Shell("rm -rf " + Quote(Path("in.zip")) + " " + Quote(Path("out.exe")) + " " + Quote(Path("payload/link")));
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + r.make), 0);
    std::string stub = " --stub " + Quote(KSFX_STUB) + " -o out.exe in.zip";

    std::string output;
    EXPECT_EQ(Ksfx("pack" + stub, &output), 2) << output;
    std::vector<std::string> lines = LinesOf(output);
    ASSERT_EQ(lines.size(), r.refused.size() + 1) << output;
    for (size_t i = 0; i < r.refused.size(); i++) EXPECT_EQ(lines[i], "ksfx pack: " + r.refused[i]);
    EXPECT_FALSE(Exists(Path("out.exe")));
    EXPECT_EQ(Shell("ls " + Quote(dir) + " | grep -q partial"), 1) << "a partial file was left";

    // --force: a warning for each, and a package whose test names each reason.
    EXPECT_EQ(Ksfx("pack --force" + stub, &output), r.forceable ? 0 : 2) << output;
    EXPECT_EQ(Exists(Path("out.exe")), r.forceable);
    if (!r.forceable) continue;
    lines = LinesOf(output);
    // The warnings, then the line of what was made.
    ASSERT_EQ(lines.size(), r.refused.size() + 1) << output;
    for (size_t i = 0; i < r.refused.size(); i++)
      EXPECT_EQ(lines[i], "ksfx pack: warning: " + r.refused[i] + " (packed all the same)");
    EXPECT_EQ(lines.back().rfind("made out.exe: ", 0), 0u) << output;
    EXPECT_EQ(Ksfx("test -p secret out.exe", &output), r.testCode) << output;
    for (const std::string& line : r.testLines) EXPECT_NE(output.find(line + "\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("password"), std::string::npos) << output;
  }
}

TEST_F(RefusalTest, ExtractNamesTheReasonAndWritesTheOtherEntries) {
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && " + SevenZip() + kSevenZipAdd +
                  "-mm=LZMA ../in.zip a.txt b.txt"),
            0);
  std::string output;
  ASSERT_EQ(Ksfx("pack --force --stub " + Quote(KSFX_STUB) + " -o out.exe in.zip", &output), 0) << output;
  EXPECT_EQ(Ksfx("extract -q -d out out.exe", &output), 1) << output;
  EXPECT_NE(output.find("cannot extract " + Path("out/a.txt") + ": method 14 not supported: LZMA"),
            std::string::npos) << output;
  EXPECT_NE(output.find("failed: a.txt (method 14 not supported: LZMA)"), std::string::npos) << output;
  EXPECT_FALSE(Exists(Path("out/a.txt")));
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "b\n");
}

// A link packed with --force is written as a file holding its target:
// named so, and counted as passed over.
TEST_F(RefusalTest, ExtractNamesALinkWrittenAsAFile) {
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && ln -s a.txt link && zip -q -y ../in.zip link b.txt"), 0);
  std::string output;
  ASSERT_EQ(Ksfx("pack --force --stub " + Quote(KSFX_STUB) + " -o out.exe in.zip", &output), 0) << output;
  EXPECT_EQ(Ksfx("extract -q -d out out.exe", &output), 1) << output;
  EXPECT_NE(output.find("passed over: link (a symbolic link, written as a file holding its target)"),
            std::string::npos) << output;
  EXPECT_NE(output.find("1 file written, 0 folders made, 0 kept, 1 passed over, 0 failed"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(Path("out/link")), "a.txt");
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "b\n");
}

// A package of volumes is read by its local headers, which cannot say that
// an entry is a link: pack refuses a link there even with --force (the
// set's test said "2 entries OK", exit 0, and wrote the link as a file).
TEST_F(RefusalTest, ALinkIsRefusedInAPackageOfVolumesEvenWithForce) {
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && ln -s a.txt link && zip -q -y ../in.zip b.txt link"), 0);
  for (const char* force : {"", "--force "}) {
    SCOPED_TRACE(force);
    std::string output;
    EXPECT_EQ(Ksfx(std::string("pack ") + force + "--volume-size 64K --stub " + Quote(KSFX_STUB) +
                       " -o set.exe in.zip",
                   &output),
              2)
        << output;
    EXPECT_NE(output.find("ksfx pack: link: a symbolic link cannot go into a package of volumes"), std::string::npos)
        << output;
    EXPECT_EQ(Shell("ls " + Quote(dir) + " | grep -q '^set'"), 1) << "a volume or partial file was left";
  }
}

// The engine, as the stub runs it, over forced packages: each such entry
// fails with its own outcome, with no password prompt (the right password
// is at hand all the same) and its retry question, and no file is written.
TEST_F(RefusalTest, TheEngineFailsEachEntryItCannotReadWithoutAskingForAPassword) {
  struct Case {
    const char* what;
    const char* sevenZipOptions;
    const char* edit;   // run on in.zip afterwards
    int outcome;
    int method;   // run.entryMethod for kEntryMethodNotSupported
  } cases[] = {
      {"LZMA", "-mm=LZMA", "", kEntryMethodNotSupported, 14},
      {"BZip2", "-mm=BZip2", "", kEntryMethodNotSupported, 12},
      {"Deflate64", "-mm=Deflate64", "", kEntryMethodNotSupported, 9},
      {"method 99 without its AES field", "-mem=AES256 -psecret", kNoAesField, kEntryStrongEncryption, 0},
      {"PKWARE strong encryption", "-mem=ZipCrypto -psecret", kStrongFlag, kEntryStrongEncryption, 0},
      // 7-Zip's LZMA under AES: the AES field names the method.
      {"LZMA under AES-256", "-mm=LZMA -mem=AES256 -psecret", "", kEntryMethodNotSupported, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shell("rm -rf " + Quote(Path("in.zip")) + " " + Quote(Path("out")));
    ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && " + SevenZip() + kSevenZipAdd + c.sevenZipOptions +
                    " ../in.zip a.txt && cd .." + c.edit),
              0);
    PackOrFail(Path("in.zip"), Path("out.exe"));
    ResetRun();
    ui.Reset();
    std::snprintf(run.password, sizeof run.password, "secret");
    ui.answers = {"no"};   // the retry question
    RunExtraction(Path("out.exe"), Path("out"));
    EXPECT_EQ(ui.outcomes, std::vector<int>{c.outcome});
    if (c.outcome == kEntryMethodNotSupported) {
      EXPECT_EQ(run.entryMethod, c.method);
    }
    EXPECT_TRUE(ui.CallsStartingWith("PromptPassword").empty());
    EXPECT_EQ(ui.CallsStartingWith("AskRetry").size(), 1u);
    EXPECT_FALSE(Exists(Path("out/a.txt")));
  }
}

// Accepted as they are: the refusal names nothing a stub extracts.
TEST_F(RefusalTest, ArchivesOfStoredAndDeflatedEntriesPackWithoutAWord) {
  const std::string makers[] = {
      "cd payload && zip -q ../in.zip a.txt b.txt",
      "cd payload && zip -q -e -P pw ../in.zip a.txt b.txt",
      "cd payload && " + SevenZip() + kSevenZipAdd + "../in.zip a.txt b.txt",
      "cd payload && " + SevenZip() + kSevenZipAdd + "-mem=ZipCrypto -ppw ../in.zip a.txt b.txt",
      "cd payload && " + SevenZip() + kSevenZipAdd + "-mem=AES256 -ppw ../in.zip a.txt b.txt",
      "cd payload && bsdtar --format zip --options zip:encryption=aes128 --passphrase pw -cf ../in.zip a.txt b.txt",
  };
  for (const std::string& make : makers) {
    SCOPED_TRACE(make);
    Shell("rm -f " + Quote(Path("in.zip")));
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + make), 0);
    std::string output;
    EXPECT_EQ(Ksfx("pack --stub " + Quote(KSFX_STUB) + " -o out.exe in.zip", &output), 0) << output;
    // No warning: the one line of what was made.
    EXPECT_EQ(output.rfind("made out.exe: 2 entries, ", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_EQ(Ksfx("test -p pw out.exe", &output), 0) << output;
  }
}

}  // namespace
