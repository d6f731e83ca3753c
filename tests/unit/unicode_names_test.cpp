// Entry names that are not ASCII, through the whole run: each form's name
// becomes the output path (in UTF-8 on Linux), the checks apply to the
// decoded name, a name that is not the UTF-8 it claims is passed over, and
// the front end hears which encoding the path is in. Names of the legacy
// form are left to the platform's conversion and are not looked at here.
#include <cstring>
#include <set>
#include <sys/stat.h>

#include "frontend/services.h"
#include "package/zip_format.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/zip_builder.h"

namespace {

const uint16_t kUtf8 = 0x0800;
const uint16_t kUnix = 3 << 8 | 30;   // version made by: Unix, 3.0

class UnicodeNamesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(Shell("mkdir " + Quote(Path("out"))), 0);
  }

  void Extract(const ZipBuilder& zip, bool confirmOverwrite = false, uint64_t volumeSize = 0) {
    WriteFile(Path("built.zip"), zip.Build());
    PackOrFail(Path("built.zip"), Path("package.exe"), "", "", confirmOverwrite, volumeSize);
    RunExtraction(Path("package.exe"), Path("out"));
  }

  // Every file and folder below out/, one a line, sorted by bytes.
  std::string Listing() {
    std::string listing;
    Shell("cd " + Quote(Path("out")) + " && LC_ALL=C find . -mindepth 1 | LC_ALL=C sort", &listing);
    return listing;
  }
};

// One entry: how its header names it, and the file it must become.
struct NamedEntry {
  const char* why;
  std::string name;           // the header's raw name
  uint16_t flags;
  uint16_t versionMadeBy;
  std::string centralExtra;
  std::string written;        // the path below out/ ("" for passed over)
};

std::vector<NamedEntry> FormsOfEveryProducer() {
  return {
      {"bit 11, Latin letters", "caf\xC3\xA9/na\xC3\xAFve.txt", kUtf8, 20, "", "caf\xC3\xA9/na\xC3\xAFve.txt"},
      {"bit 11, Greek and an emoji", "\xCE\xB1\xCE\xB2-\xF0\x9F\x98\x80.txt", kUtf8, 20, "",
       "\xCE\xB1\xCE\xB2-\xF0\x9F\x98\x80.txt"},
      {"bit 11, ASCII", "plain.txt", kUtf8, 20, "", "plain.txt"},
      {"a Unicode Path field for the raw name", "___.txt", 0, 20, UnicodePathField("___.txt", "\xE6\x97\xA5.txt"),
       "\xE6\x97\xA5.txt"},
      {"a Unicode Path field made for another name", "raw-name.txt", 0, 20,
       UnicodePathField("raw-name.txt", "\xD0\x96.txt", 1), "raw-name.txt"},
      {"unmarked UTF-8 from Unix", "\xD0\xA0\xD1\x83\xD1\x81.txt", 0, kUnix, "", "\xD0\xA0\xD1\x83\xD1\x81.txt"},
      {"unmarked UTF-8 from macOS", "mac-\xC3\xB8.txt", 0, 19 << 8 | 30, "", "mac-\xC3\xB8.txt"},
  };
}

TEST_F(UnicodeNamesTest, EachFormOfNameIsWrittenUnderItsDecodedName) {
  ZipBuilder zip;
  for (const NamedEntry& e : FormsOfEveryProducer()) {
    BuiltEntry& entry = zip.Add(e.name, std::string("contents of ") + e.why);
    entry.flags = e.flags;
    entry.versionMadeBy = e.versionMadeBy;
    entry.centralExtra = e.centralExtra;
  }
  Extract(zip);
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
  for (const NamedEntry& e : FormsOfEveryProducer())
    EXPECT_EQ(ReadFile(Path("out/" + e.written)), std::string("contents of ") + e.why) << e.why;
  std::set<std::string> paths;   // the files and their folders, in byte order
  for (const NamedEntry& e : FormsOfEveryProducer())
    for (size_t slash = 0; slash != std::string::npos; slash = e.written.find('/', slash + 1))
      paths.insert("./" + (slash ? e.written.substr(0, slash) : e.written));
  std::string expected;
  for (const std::string& path : paths) expected += path + "\n";
  EXPECT_EQ(Listing(), expected);
  // The status line names each entry by the path it is written to.
  std::string folder = EnginePath(Path("out"));
  for (const char* shown : {"\\caf\xC3\xA9\\na\xC3\xAFve.txt", "\\\xE6\x97\xA5.txt", "\\raw-name.txt"}) {
    bool found = false;
    for (const std::string& call : ui.CallsStartingWith("ReportProgress"))
      found = found || call.find(" Extracting: " + folder + shown) != std::string::npos;
    EXPECT_TRUE(found) << shown;
  }
}

TEST_F(UnicodeNamesTest, ANameThatIsNotTheUtf8ItClaimsIsPassedOverAndTheNextOneWritten) {
  struct Bad {
    const char* why;
    std::string name;
    uint16_t flags;
    std::string centralExtra;
  } bad[] = {
      {"an overlong '/'", "a\xC0\xAF" "b.txt", kUtf8, ""},
      {"overlong dots", "\xE0\x80\xAE\xE0\x80\xAE", kUtf8, ""},
      {"a surrogate", "s-\xED\xA0\x80.txt", kUtf8, ""},
      {"a sequence cut short", "cut-\xE2\x82.txt", kUtf8, ""},
      {"a lead byte at the end", "end-\xC3", kUtf8, ""},
      {"a continuation byte alone", "stray-\x80.txt", kUtf8, ""},
      {"above U+10FFFF", "big-\xF4\x90\x80\x80.txt", kUtf8, ""},
      {"a Latin-1 name marked UTF-8", "caf\xE9.txt", kUtf8, ""},
      {"a Unicode Path field that is not UTF-8", "field.txt", 0, UnicodePathField("field.txt", "f-\xED\xBF\xBF.txt")},
  };
  ZipBuilder zip;
  std::vector<int> outcomes;
  std::string expected;
  for (const Bad& b : bad) {
    BuiltEntry& entry = zip.Add(b.name, b.why);
    entry.flags = b.flags;
    entry.centralExtra = b.centralExtra;
    std::string after = "after " + std::to_string(outcomes.size() / 2) + " \xC3\xB1.txt";
    zip.Add(after, "after").flags = kUtf8;
    outcomes.insert(outcomes.end(), {kEntryUnsafeName, kEntryWritten});
    expected += "./" + after + "\n";
  }
  Extract(zip);
  EXPECT_EQ(ui.outcomes, outcomes);
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
  EXPECT_TRUE(ui.CallsStartingWith("AskRetry").empty());
  EXPECT_EQ(Listing(), expected);
}

TEST_F(UnicodeNamesTest, TheNameChecksApplyToTheDecodedName) {
  struct Case {
    const char* why;
    std::string name;
    uint16_t flags;
    std::string centralExtra;
  } cases[] = {
      {"a Unicode Path field that climbs out", "safe.txt", 0, UnicodePathField("safe.txt", "../escaped.txt")},
      {"a Unicode Path field naming a device", "safe.txt", 0, UnicodePathField("safe.txt", "\xCE\xB1/NUL.txt")},
      {"UTF-8 that climbs out", "\xCE\xB1/../../escaped.txt", kUtf8, ""},
      {"the superscript one of UTF-8 numbering a port", "COM\xC2\xB9.txt", kUtf8, ""},
  };
  ZipBuilder zip;
  for (const Case& c : cases) {
    BuiltEntry& entry = zip.Add(c.name, c.why);
    entry.flags = c.flags;
    entry.centralExtra = c.centralExtra;
  }
  zip.Add("inside-\xCE\xB1.txt", "inside").flags = kUtf8;
  Extract(zip);
  EXPECT_EQ(ui.outcomes, (std::vector<int>{kEntryUnsafeName, kEntryUnsafeName, kEntryUnsafeName,
                                           kEntryUnsafeName, kEntryWritten}));
  std::string listing;
  Shell("cd " + Quote(dir) + " && find . -name '*escaped*' -o -name 'NUL*' -o -name 'COM*'", &listing);
  EXPECT_EQ(listing, "");
  EXPECT_EQ(Listing(), "./inside-\xCE\xB1.txt\n");
}

// The front end is told, at each question, whether the path it shows is
// UTF-8; after the run the destination is the folder it was, in ANSI.
TEST_F(UnicodeNamesTest, TheQuestionsSeeTheUtf8PathAndSayItIsOne) {
  ZipBuilder zip;
  zip.Add("old.txt", "new");
  zip.Add("\xE6\x97\xA5.txt", "new").flags = kUtf8;
  WriteFile(Path("out/old.txt"), "old");
  WriteFile(Path("out/\xE6\x97\xA5.txt"), "old");
  std::vector<std::pair<std::string, int>> asked;
  ui.onPrompt = [&](const std::string& call) { asked.push_back({call, run.utf8Path}); };
  ui.answers = {"yes", "yes"};
  Extract(zip, true);
  std::string folder = EnginePath(Path("out"));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{
                       {"ConfirmOverwrite " + folder + "\\old.txt", 0},
                       {"ConfirmOverwrite " + folder + "\\\xE6\x97\xA5.txt", 1}}));
  EXPECT_EQ(ReadFile(Path("out/\xE6\x97\xA5.txt")), "new");
  EXPECT_EQ(run.utf8Path, 0);
  EXPECT_STREQ(run.destination, folder.c_str());
}

TEST_F(UnicodeNamesTest, AMultiVolumeSetCarriesTheUtf8MarkAndKeepsLegacyNamesLegacy) {
  ZipBuilder zip;
  // Data across the volumes, so that the names are found by the scan.
  std::string big = TestContent(90000, 3, false);
  BuiltEntry* entry = &zip.Add("\xCE\xB1\xCE\xB2/\xE6\x97\xA5\xF0\x9F\x98\x80.bin", big);
  entry->flags = kUtf8;
  entry->externalAttributes = 0x21;   // read-only
  zip.Add("\xD0\x96-unmarked.txt", "unix").versionMadeBy = kUnix;
  // A legacy name that is no UTF-8, with the attribute whose bit the mark
  // takes: still a legacy name.
  entry = &zip.Add("legacy-\x82.txt", TestContent(90000, 4, false));
  entry->externalAttributes = 0x28;
  zip.Add("bad-\xC3.txt", "bad").flags = kUtf8;
  zip.Add("last.txt", "last");
  Extract(zip, false, 65536 + 60000);
  ASSERT_TRUE(Exists(Path("package-2.exe")));
  EXPECT_EQ(ui.outcomes, (std::vector<int>{kEntryWritten, kEntryWritten, kEntryWritten, kEntryUnsafeName,
                                           kEntryWritten}));
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
  std::string first = Path("out/\xCE\xB1\xCE\xB2/\xE6\x97\xA5\xF0\x9F\x98\x80.bin");
  EXPECT_EQ(ReadFile(first), big);
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_FALSE(st.st_mode & S_IWUSR) << "the read-only attribute was lost";
  EXPECT_EQ(ReadFile(Path("out/\xD0\x96-unmarked.txt")), "unix");
  EXPECT_EQ(ReadFile(Path("out/last.txt")), "last");
}

}  // namespace
