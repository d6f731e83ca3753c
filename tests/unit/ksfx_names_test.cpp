// Entry names that are not ASCII, as ksfx on Linux writes and lists them.
// The archives come from tests/support/unicode_archives.py, one for each
// way producers write a name (flag bit 11, a Unicode Path field, unmarked
// UTF-8 from Unix, code page 437 from DOS and Windows, bad UTF-8 between
// good names), with its manifest of the name every entry must get; they
// are packed and run through the real ksfx extract, test and list --json,
// under the default code page and under --oem-codepage 850 and 866. Then
// legacy names that no longer fit once converted, the option's usage
// errors, and the platform's conversion itself.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>

#include "package/run_state.h"
#include "platform/platform.h"
#include "support/fixtures.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;

const char kReplacement[] = "\xEF\xBF\xBD";   // U+FFFD in UTF-8

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
  return bytes;
}

// What a folder holds below it: each file's contents by its path ('/'
// between components, the bytes of the file system's names), and its
// folders.
struct Tree {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
};

Tree ReadTree(const std::string& root) {
  Tree tree;
  if (!fs::is_directory(root)) return tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    std::string path = e.path().native().substr(root.size() + 1);
    if (e.is_directory())
      tree.folders.insert(path);
    else
      tree.files[path] = ReadFile(e.path().native());
  }
  return tree;
}

// How a package is made and read: the code page of --oem-codepage (empty:
// the default), and whether the package is a multi-volume set, whose
// entries are found by scanning.
struct Reading {
  std::string codePage;
  bool scanned;
};

// The name an entry of the manifest must get on Linux, as bytes.
std::string LinuxName(const nlohmann::json& entry, const Reading& reading) {
  if (reading.scanned) return FromHex(entry["linux_scan_hex"][reading.codePage.empty() ? "437" : reading.codePage]);
  return FromHex(reading.codePage.empty() ? entry["linux_hex"] : entry["linux_codepage_hex"][reading.codePage]);
}

// The same as text, or null when it is not UTF-8 (a name kept as its
// bytes; a scan reads every legacy name as a DOS name, into UTF-8).
nlohmann::json LinuxText(const nlohmann::json& entry, const Reading& reading) {
  if (entry["passed_over"]) return nlohmann::json();
  if (reading.scanned) return LinuxName(entry, reading);
  return reading.codePage.empty() ? entry["linux"] : entry["linux_codepage"][reading.codePage];
}

// The tree the entries of an archive must make: every entry not passed
// over, and the folders on the way to each.
Tree ExpectedTree(const nlohmann::json& entries, const Reading& reading) {
  Tree tree;
  for (const nlohmann::json& e : entries) {
    if (e["passed_over"]) continue;
    std::string name = LinuxName(e, reading);
    if (e["folder"])
      tree.folders.insert(name);
    else
      tree.files[name] = e["content"];
    for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1))
      tree.folders.insert(name.substr(0, at));
  }
  return tree;
}

class KsfxNamesTest : public EngineTest {
 protected:
  // The generator runs once for all tests of a process.
  static void SetUpTestSuite() {
    char scratch[] = "/tmp/ksfx-names-XXXXXX";
    if (!mkdtemp(scratch)) return;
    archives = scratch;
    std::string output;
    if (Shell("python3 " + Quote(KSFX_SOURCE "/tests/support/unicode_archives.py") + " " + Quote(archives),
              &output) != 0) {
      generatorError = output;
      return;
    }
    manifest = nlohmann::json::parse(ReadFile(archives + "/manifest.json"));
  }
  static void TearDownTestSuite() { Shell("rm -rf " + Quote(archives)); }

  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_FALSE(archives.empty());
    ASSERT_EQ(generatorError, "");
  }

  // A ksfx command line run in the scratch folder with no terminal: its
  // exit status, and what it printed on stdout and stderr.
  int Ksfx(const std::string& arguments, std::string* output) {
    return Shell("cd " + Quote(dir) + " && { " + Quote(KSFX_TOOL) + " " + arguments + " < /dev/null; }", output);
  }

  // Packs the generator's archive as NAME.exe in the scratch folder (in
  // volumes of volumeSize bytes, unless 0); its path.
  std::string Package(const std::string& file, uint64_t volumeSize = 0) {
    std::string package = Path(file + ".exe");
    PackVolumesOrFail(archives + "/" + file, package, volumeSize);
    return package;
  }

  static std::string archives;
  static std::string generatorError;
  static nlohmann::json manifest;
};

std::string KsfxNamesTest::archives;
std::string KsfxNamesTest::generatorError;
nlohmann::json KsfxNamesTest::manifest;

// Every archive of the generator, packed as one file or as a multi-volume
// set, extracted, tested and listed under one code page: each entry under
// its manifest name with its contents, nothing else on disk, the bad names
// passed over and the entries after them written, and the list in valid
// UTF-8 with the names extract writes.
class KsfxNamesByReading : public KsfxNamesTest,
                           public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(KsfxNamesByReading, EveryProducersNamesAreWrittenAndListedAsTheirLinuxNames) {
  const Reading reading = {std::get<0>(GetParam()), std::get<1>(GetParam())};
  const std::string option = reading.codePage.empty() ? "" : "--oem-codepage " + reading.codePage + " ";
  ASSERT_FALSE(manifest["archives"].empty());
  for (const nlohmann::json& archive : manifest["archives"]) {
    const std::string file = archive["file"];
    SCOPED_TRACE(file + ": " + archive["what"].get<std::string>());
    const nlohmann::json& entries = archive["entries"];
    size_t passedOver = 0, folders = 0;
    for (const nlohmann::json& e : entries) {
      passedOver += e["passed_over"] ? 1 : 0;
      folders += !e["passed_over"] && e["folder"] ? 1 : 0;
    }
    // Volumes of 66,000 bytes: the first holds about 450 bytes of the
    // archive, so that every archive runs on into a second.
    std::string package = Package(file, reading.scanned ? 66000 : 0), output;

    const std::string out = Path("out-" + file);
    EXPECT_EQ(Ksfx("extract -d " + Quote(out) + " " + option + Quote(package), &output), passedOver ? 1 : 0)
        << output;
    const size_t files = entries.size() - passedOver - folders;
    std::string counts = std::to_string(files) + (files == 1 ? " file" : " files") + " written, " +
                         std::to_string(folders) + (folders == 1 ? " folder" : " folders") + " made, 0 kept, " +
                         std::to_string(passedOver) + " passed over, 0 failed";
    EXPECT_NE(output.find(counts), std::string::npos) << counts << "\n" << output;
    Tree expected = ExpectedTree(entries, reading), found = ReadTree(out);
    EXPECT_EQ(found.files, expected.files);
    EXPECT_EQ(found.folders, expected.folders);

    EXPECT_EQ(Ksfx("test " + option + Quote(package), &output), passedOver ? 1 : 0) << output;

    ASSERT_EQ(Ksfx("list --json " + option + Quote(package) + " 2>/dev/null", &output), 0) << output;
    nlohmann::json listed;
    ASSERT_NO_THROW(listed = nlohmann::json::parse(output)) << output;   // parse refuses bad UTF-8
    ASSERT_EQ(listed["entries"].size(), entries.size()) << output;
    for (size_t i = 0; i < entries.size(); i++) {
      const nlohmann::json& e = entries[i];
      std::string name = listed["entries"][i]["name"];
      nlohmann::json text = LinuxText(e, reading);
      if (text.is_null())   // no UTF-8 name: its bytes are shown as U+FFFD
        EXPECT_NE(name.find(kReplacement), std::string::npos) << name;
      else
        EXPECT_EQ(name, text.get<std::string>() + (e["folder"] ? "/" : ""));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePagesAndVolumes, KsfxNamesByReading,
                         ::testing::Combine(::testing::Values("", "850", "866"), ::testing::Bool()));

// A legacy name grows when converted (é is one byte in code page 437, two in
// UTF-8): one that fills the path to the last byte once converted is
// written; one a byte longer fails as too long, and nothing is written under
// a cut name.
TEST_F(KsfxNamesTest, ALegacyNameThatOutgrowsThePathOnceConvertedIsTooLong) {
  const std::string out = Path("out");
  ASSERT_EQ(Shell("mkdir " + Quote(out)), 0);
  const int room = kPathSize - 1 - (int)(out.size() + 1);   // bytes of a name behind "out\"
  const int accents = (room - 4) / 2 - 1;
  const std::string fits = std::string((size_t)(room - 4 - 2 * accents), 'a') + std::string((size_t)accents, '\x82');
  ZipBuilder zip;
  zip.Add(fits + ".txt", "fits");          // made by DOS (version made by 20): code page 437
  zip.Add("a" + fits + ".txt", "too long");
  // Far longer than any path: listed and failed without harm.
  zip.Add(std::string(3000, '\x82') + ".txt", "far too long");
  WriteFile(Path("a.zip"), zip.Build());
  PackOrFail(Path("a.zip"), Path("a.exe"));

  std::string output;
  EXPECT_EQ(Ksfx("list a.exe", &output), 0) << output;
  EXPECT_NE(output.find("\xC3\xA9\xC3\xA9\xC3\xA9"), std::string::npos) << output;
  EXPECT_EQ(Ksfx("extract -d out a.exe", &output), 1) << output;
  EXPECT_NE(output.find("1 file written, 0 folders made, 0 kept, 0 passed over, 2 failed"), std::string::npos) << output;
  EXPECT_NE(output.find("longer than 259 characters"), std::string::npos) << output;
  std::string utf8 = fits.substr(0, fits.size() - (size_t)accents);
  for (int i = 0; i < accents; i++) utf8 += "\xC3\xA9";
  Tree expected;
  expected.files[utf8 + ".txt"] = "fits";
  ASSERT_EQ((int)(utf8.size() + 4), room);
  EXPECT_EQ(ReadTree(out).files, expected.files);
}

// --oem-codepage takes the code pages iconv has whose first half is ASCII;
// any other value is a usage error of each command that reads names, and
// nothing is done.
TEST_F(KsfxNamesTest, AnUnknownCodePageIsAUsageErrorOfEveryCommand) {
  Package("legacy_cp437.zip");
  struct Case {
    const char* arguments;
    int code;
  } cases[] = {
      {"extract -d out --oem-codepage 9999 legacy_cp437.zip.exe", 3},
      {"extract -d out --oem-codepage 37 legacy_cp437.zip.exe", 3},   // EBCDIC: not ASCII below 128
      {"extract -d out --oem-codepage cp850 legacy_cp437.zip.exe", 3},
      {"test --oem-codepage 9999 legacy_cp437.zip.exe", 3},
      {"list --oem-codepage 9999 legacy_cp437.zip.exe", 3},
      {"info --oem-codepage 9999 legacy_cp437.zip.exe", 3},
      {"info --oem-codepage 850 legacy_cp437.zip.exe", 0},
      {"test --oem-codepage 932 legacy_cp437.zip.exe", 0},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Ksfx(c.arguments, &output), c.code) << c.arguments << "\n" << output;
    if (c.code == 3) {
      EXPECT_NE(output.find("--oem-codepage"), std::string::npos) << output;
    }
  }
  EXPECT_FALSE(Exists(Path("out")));
}

// The platform's conversion of legacy names: what each code page makes of
// its bytes, which producers' names it converts, and the room.
TEST(PlatformOemToUtf8, ConvertsTheNamesOfOemProducersAndKeepsTheRoom) {
  struct Case {
    const char* why;
    int codePage;
    uint8_t host;
    std::string name;
    int room;
    std::string converted;
    int fits;
  } cases[] = {
      {"DOS, code page 437: é", 437, 0, "caf\x82", 260, "caf\xC3\xA9", 1},
      {"OS/2 HPFS: ß", 437, 6, "gro\xE1", 260, "gro\xC3\x9F", 1},
      {"NTFS: 0x9B is the cent sign in 437", 437, 11, "\x9B", 260, "\xC2\xA2", 1},
      {"VFAT: a box-drawing character", 437, 14, "\xB9", 260, "\xE2\x95\xA3", 1},
      {"Unix: the bytes kept", 437, 3, "caf\x82", 260, "caf\x82", 1},
      {"macOS: the bytes kept", 437, 19, "caf\x82", 260, "caf\x82", 1},
      {"Windows NTFS as PKWARE numbers it (10): the bytes kept", 437, 10, "caf\x82", 260, "caf\x82", 1},
      {"a host nothing says (sequential mode): the bytes kept", 437, 0xFF, "caf\x82", 260, "caf\x82", 1},
      {"850: 0x9B is ø", 850, 11, "sm\x9Brrebr\x9B" "d", 260, "sm\xC3\xB8rrebr\xC3\xB8" "d", 1},
      {"866: Cyrillic", 866, 0, "\x8F\xE0\xA8\xA2\xA5\xE2", 260,
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 1},
      {"932: a trail byte 0x5C is no separator", 932, 0, "\x95\x5C.txt", 260, "\xE8\xA1\xA8.txt", 1},
      {"932: a lead byte cut at the end is U+FFFD", 932, 0, "a\x95", 260, "a\xEF\xBF\xBD", 1},
      {"ASCII as it is", 437, 0, "plain.txt", 260, "plain.txt", 1},
      {"fills the room to its NUL", 437, 0, "a\x82", 4, "a\xC3\xA9", 1},
      {"one byte short: cut before the character", 437, 0, "a\x82", 3, "a", 0},
      {"one byte short of a three-byte character", 932, 0, "a\x95\x5C", 4, "a", 0},
      {"the bytes kept fit or not as they are", 437, 3, "caf\x82", 5, "caf\x82", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(PlatformSetOemCodePage(c.codePage), 1);
    std::string text = c.name;
    text.resize(std::max<size_t>(text.size() + 1, (size_t)c.room), '\0');
    EXPECT_EQ(PlatformOemToUtf8(&text[0], c.room, c.host), c.fits);
    EXPECT_EQ(std::string(text.c_str()), c.converted);
  }
  EXPECT_EQ(PlatformSetOemCodePage(9999), 0);
  EXPECT_EQ(PlatformSetOemCodePage(37), 0);   // EBCDIC
  PlatformSetOemCodePage(437);                // as the other tests of the process expect it
}

}  // namespace
