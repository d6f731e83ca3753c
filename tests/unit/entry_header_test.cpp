// The entry description, from both sides at once: for each odd entry, what
// the engine makes of it as the stub runs it (its outcome, the name it
// writes, a folder or a file), through the central directory and through
// the scan of a multi-volume package, and what ksfx says of it (list's
// name, folder attribute and encryption, and the pack check's reason).
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "core/zip_check.h"
#include "frontend/entry_words.h"
#include "frontend/services.h"
#include "package/zip_format.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/zip_builder.h"

namespace {

struct Row {
  const char* what;
  std::string name;         // as stored
  std::string data;
  uint16_t method;
  uint16_t flags;
  uint32_t attributes;
  std::string extra;        // in the local header and the central record
  std::string listed;       // as ksfx list names it: '/' separated, a '/' behind a name that ended in one
  bool folder;
  int outcome;              // the engine's
  std::string reason;       // the pack check's, "" for none
  bool encrypted;           // as ksfx list says
  std::string written = ""; // the engine's name when it is not listed's (bytes that are not UTF-8)
};

class EntryHeaderTest : public EngineTest {
 protected:
  int Ksfx(const std::string& args, std::string* out) {
    return Shell("(cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " 2>/dev/null)", out);
  }
};

// The engine's name of an entry ksfx lists as listed: '\' separated, no
// separator at its end.
std::string EngineName(const Row& row) {
  if (!row.written.empty()) return row.written;
  std::string name = row.listed;
  for (char& c : name)
    if (c == '/') c = '\\';
  if (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}

TEST_F(EntryHeaderTest, TheEngineAndKsfxDescribeEveryEntryAlike) {
  const std::string bad = "bad\xC0\xAF.txt";
  const Row rows[] = {
      {"a plain file", "plain.txt", "plain", 0, 0, 0x20, "", "plain.txt", false, kEntryWritten, "", false},
      {"the folder bit with data: a file", "withdata", "abc", 0, 0, 0x10, "", "withdata", false, kEntryWritten,
       "", false},
      {"the folder bit and no data: a folder", "bitonly", "", 0, 0, 0x10, "", "bitonly", true, kEntryWritten, "",
       false},
      {"a trailing slash: a folder", "slash/", "", 0, 0, 0x20, "", "slash/", true, kEntryWritten, "", false},
      {"a trailing slash with data: a folder all the same", "slashdata/", "xyz", 0, 0, 0x20, "", "slashdata/",
       true, kEntryWritten, "", false},
      {"a trailing backslash: a folder", "back\\", "", 0, 0, 0x20, "", "back/", true, kEntryWritten, "", false},
      {"an encrypted folder: nothing to decrypt", "locked/", "", 0, kFlagEncrypted, 0x10, "", "locked/", true,
       kEntryWritten, "", false},
      {"strong encryption", "strong.bin", std::string(40, 'S'), kMethodDeflated,
       kFlagEncrypted | kFlagStrongEncryption, 0x20, "", "strong.bin", false, kEntryStrongEncryption,
       kStrongEncryptionNotSupported, true},
      {"AES, a method of its own", "aes.bin", std::string(40, 'A'), kMethodAes, kFlagEncrypted, 0x20, "",
       "aes.bin", false, kEntryStrongEncryption, kStrongEncryptionNotSupported, true},
      {"LZMA", "lzma.bin", std::string(40, 'L'), 14, 0, 0x20, "", "lzma.bin", false, kEntryMethodNotSupported,
       "method 14 not supported: LZMA", false},
      {"LZMA on a folder: nothing to decode", "lzmadir/", "", 14, 0, 0x10, "", "lzmadir/", true, kEntryWritten,
       "", false},
      {"the UTF-8 flag", "Ελληνικά.txt", "utf8", 0, kFlagUtf8Name, 0x20, "", "Ελληνικά.txt", false,
       kEntryWritten, "", false},
      {"the UTF-8 flag on bytes that are not UTF-8", bad, "bad", 0, kFlagUtf8Name, 0x20, "",
       "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt", false, kEntryUnsafeName,
       "a name that is not the UTF-8 it is marked as: the stub passes it over", false, bad},
      {"a Unicode Path field", "old.txt", "path", 0, 0, 0x20, UnicodePathField("old.txt", "新しい.txt"),
       "新しい.txt", false, kEntryWritten, "", false},
      {"a Unicode Path field made for another name", "other.txt", "other", 0, 0, 0x20,
       UnicodePathField("renamed.txt", "無効.txt"), "other.txt", false, kEntryWritten, "", false},
      {"a Unicode Path field ending in a slash: a folder", "plaindir", "", 0, 0, 0x20,
       UnicodePathField("plaindir", "目录/"), "目录/", true, kEntryWritten, "", false},
  };
  ZipBuilder zip;
  for (const Row& row : rows) {
    BuiltEntry& e = zip.Add(row.name, row.data);
    e.method = row.method;
    e.flags = row.flags;
    e.externalAttributes = row.attributes;
    e.extra = row.extra;
    e.centralExtra = row.extra;
  }
  WriteFile(Path("in.zip"), zip.Build());

  // The pack check, on the archive.
  std::string bytes = ReadFile(Path("in.zip"));
  std::map<std::string, std::string> reasons;
  for (const Unextractable& u : FindUnextractable(std::vector<uint8_t>(bytes.begin(), bytes.end())))
    reasons[u.name] = u.reason;

  for (uint64_t volumeSize : {0, 1 << 20}) {
    SCOPED_TRACE(volumeSize ? "read by the scan" : "read through the central directory");
    Shell("rm -rf " + Quote(Path("out")) + " " + Quote(Path("out.exe")));
    PackVolumesOrFail(Path("in.zip"), Path("out.exe"), volumeSize);
    ResetRun();
    ui.Reset();
    for (const Row& row : rows)
      if (row.outcome == kEntryStrongEncryption || row.outcome == kEntryMethodNotSupported)
        ui.answers.push_back("no");   // its retry question
    RunExtraction(Path("out.exe"), Path("out"));
    std::string listing;
    ASSERT_EQ(Ksfx("list --json out.exe", &listing), 0) << listing;
    nlohmann::json listed = nlohmann::json::parse(listing)["entries"];

    ASSERT_EQ(ui.outcomes.size(), std::size(rows));
    ASSERT_EQ(listed.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.what);
      EXPECT_EQ(ui.outcomes[i], row.outcome);
      EXPECT_EQ(ui.entryNames[i], EngineName(row));
      if (row.outcome == kEntryWritten) {
        EXPECT_EQ(std::filesystem::is_directory(Path("out/" + EngineName(row))), row.folder);
        EXPECT_TRUE(std::filesystem::exists(Path("out/" + EngineName(row))));
      }
      EXPECT_EQ(listed[i]["name"], row.listed);
      EXPECT_EQ(listed[i]["attributes"].get<std::string>()[3] == 'D', row.folder) << listed[i]["attributes"];
      EXPECT_EQ(listed[i]["encrypted"], row.encrypted);
      EXPECT_EQ(reasons.count(row.listed) ? reasons[row.listed] : "", row.reason);
    }
  }
}

}  // namespace
