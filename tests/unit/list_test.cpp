// ksfx list, run as a user runs it, against what Python's zipfile reads of
// the same archive, and over multi-volume sets and damaged packages.
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "package/zip_format.h"
#include "support/fixtures.h"
#include "support/seven_zip.h"

namespace {

class ListTest : public EngineTest {
 protected:
  // in.zip by Info-ZIP zip: a folder, a deflated text file, a stored file,
  // an encrypted file and 50,000 random bytes; in volumes of 100,000 bytes
  // the random file and the stored one run on into the next volume.
  void MakeArchive() {
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("payload/sub"))), 0);
    WriteFile(Path("payload/sub/text.txt"), TestContent(60000, 1, true));
    WriteFile(Path("payload/stored.txt"), TestContent(60000, 2, true));
    WriteFile(Path("payload/secret.txt"), TestContent(9000, 3, true));
    WriteFile(Path("payload/random.bin"), TestContent(50000, 4, false));
    ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && touch -d '2021-03-04 05:06:08' stored.txt && " +
                    "zip -q -r ../in.zip sub random.bin && zip -q -0 ../in.zip stored.txt && " +
                    "zip -q -P pw ../in.zip secret.txt"),
              0);
  }

  // Runs ksfx in the scratch folder: its exit status, stdout in out and
  // stderr in err.
  int Ksfx(const std::string& args, std::string* out, std::string* err = nullptr) {
    int status = Shell("(cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " 2>stderr.txt)", out);
    if (err) *err = ReadFile(Path("stderr.txt"));
    return status;
  }

  // What Python's zipfile reads of in.zip, in the keys of ksfx list --json
  // (the folder attribute as the only attribute Info-ZIP sets on POSIX).
  nlohmann::json ZipfileEntries() {
    std::string out;
    EXPECT_EQ(Shell("cd " + Quote(dir) + " && python3 -c \"import zipfile, json\n"
                    "entries = []\n"
                    "for i in zipfile.ZipFile('in.zip').infolist():\n"
                    "    d = i.date_time\n"
                    "    entries.append({'name': i.filename, 'size': i.file_size,\n"
                    "        'compressedSize': i.compress_size,\n"
                    "        'method': {0: 'stored', 8: 'deflated'}.get(i.compress_type, str(i.compress_type)),\n"
                    "        'date': '%04d-%02d-%02d' % d[:3], 'time': '%02d:%02d:%02d' % d[3:],\n"
                    "        'attributes': '---D-' if i.external_attr & 0x10 else '-----',\n"
                    "        'encrypted': bool(i.flag_bits & 1),\n"
                    "        'encryption': 'zipcrypto' if i.flag_bits & 1 else 'none'})\n"
                    "print(json.dumps(entries))\"",
                    &out),
              0)
        << out;
    return nlohmann::json::parse(out);
  }
};

// The table's lines and the JSON's entries say the same of every entry.
void ExpectTableMatches(const std::string& table, const nlohmann::json& entries) {
  for (const nlohmann::json& e : entries) {
    char line[512];
    // The Enc column: "no", "ZipCrypto", "AES-256" for the JSON's "none", "zipcrypto", "aes256".
    std::string cipher = e["encryption"];
    std::string enc = cipher == "none" ? "no" : cipher == "zipcrypto" ? "ZipCrypto" : "AES-" + cipher.substr(3);
    std::snprintf(line, sizeof line, "%10lld %10lld %-8s %-10s %-8s %-5s %-9s",
                  (long long)e["size"], (long long)e["compressedSize"], e["method"].get<std::string>().c_str(),
                  e["date"].get<std::string>().c_str(), e["time"].get<std::string>().c_str(),
                  e["attributes"].get<std::string>().c_str(), enc.c_str());
    std::string name = e["name"];
    std::string volume = e.contains("volume") ? std::to_string((int)e["volume"]) : "";
    bool found = false;
    for (size_t at = table.find(line); at != std::string::npos && !found; at = table.find(line, at + 1)) {
      size_t end = table.find('\n', at);
      std::string rest = table.substr(at + std::strlen(line) + 1, end - at - std::strlen(line) - 1);
      found = rest.size() >= name.size() && rest.compare(rest.size() - name.size(), name.size(), name) == 0 &&
              rest.compare(0, volume.size(), volume) == 0;
    }
    EXPECT_TRUE(found) << line << " " << volume << " " << name << "\n" << table;
  }
}

TEST_F(ListTest, EveryEntryShowsWhatZipfileReadsOfTheArchive) {
  MakeArchive();
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " pack -o out.exe in.zip"), 0);
  nlohmann::json expected = ZipfileEntries();
  ASSERT_EQ(expected.size(), 5u);

  std::string out, err;
  ASSERT_EQ(Ksfx("list --json out.exe", &out, &err), 0) << err;
  nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["schemaVersion"], 1);
  EXPECT_EQ(j["entries"], expected);
  long long size = 0, compressed = 0;
  for (const nlohmann::json& e : expected) {
    size += (long long)e["size"];
    compressed += (long long)e["compressedSize"];
  }
  EXPECT_EQ(j["totals"], (nlohmann::json{{"entries", 5}, {"size", size}, {"compressedSize", compressed}}));

  // The alias, and the table with the same figures and the total line.
  ASSERT_EQ(Ksfx("l out.exe", &out, &err), 0) << err;
  ExpectTableMatches(out, expected);
  EXPECT_NE(out.find("5 entries, " + std::to_string(size) + " bytes, " + std::to_string(compressed) +
                     " bytes compressed\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Volume"), std::string::npos) << out;
}

// AES entries show their key strength and the method under the encryption.
TEST_F(ListTest, AesEntriesShowTheirKeyStrengthAndTheirRealMethod) {
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("payload"))), 0);
  WriteFile(Path("payload/text.txt"), TestContent(60000, 1, true));
  WriteFile(Path("payload/random.bin"), TestContent(5000, 4, false));
  WriteFile(Path("payload/plain.txt"), "plain\n");
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && " + SevenZip() + " a -tzip -bso0 -bsp0 -mem=AES192 -ppw ../in.zip text.txt && " +
                  "bsdtar --format zip --options zip:encryption=aes128 --passphrase pw -cf ../b.zip random.bin && " +
                  "cd .. && " + Quote(KSFX_TOOL) + " pack -q -p pw -o ours.exe payload/plain.txt"),
            0);
  struct Row {
    const char* package;
    const char* name;
    const char* method;
    const char* encryption;
    const char* column;
  } rows[] = {
      {"in.zip", "text.txt", "deflated", "aes192", "AES-192"},
      {"b.zip", "random.bin", "deflated", "aes128", "AES-128"},
      {"ours.exe", "plain.txt", "stored", "aes256", "AES-256"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.package);
    std::string package = std::string(row.package) == "ours.exe" ? "ours.exe" : "p.exe";
    if (package == "p.exe") {
      ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " pack -q -o p.exe " + row.package), 0);
    }
    std::string out, err;
    ASSERT_EQ(Ksfx("list --json " + package, &out, &err), 0) << err;
    nlohmann::json e = nlohmann::json::parse(out)["entries"][0];
    EXPECT_EQ(e["name"], row.name);
    EXPECT_EQ(e["method"], row.method);
    EXPECT_EQ(e["encrypted"], true);
    EXPECT_EQ(e["encryption"], row.encryption);
    ASSERT_EQ(Ksfx("list " + package, &out, &err), 0) << err;
    ExpectTableMatches(out, nlohmann::json::array({e}));
    EXPECT_NE(out.find(std::string(" ") + row.column + " "), std::string::npos) << out;
  }
}

TEST_F(ListTest, AMultiVolumeSetListsEveryEntryWithTheVolumeItStartsIn) {
  MakeArchive();
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " pack --volume-size 100000 -o set.exe in.zip"),
            0);
  ASSERT_TRUE(Exists(Path("set-3.exe")));
  ASSERT_FALSE(Exists(Path("set-4.exe")));
  nlohmann::json expected = ZipfileEntries();
  // Where each local header lies, found in the volume files' own bytes:
  // the volume whose file holds the signature followed, 26 bytes on, by
  // the name's length and the name.
  std::string where;
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 " + Quote(std::string(KSFX_SOURCE) + "/tests/support/local_headers.py") +
                      " set.exe set-2.exe set-3.exe",
                  &where),
            0)
      << where;
  for (nlohmann::json& e : expected) {
    std::string name = e["name"];
    size_t at = where.find(" " + name + "\n");
    ASSERT_NE(at, std::string::npos) << name << "\n" << where;
    e["volume"] = where[at - 1] - '0';
  }
  std::set<int> volumes;
  for (const nlohmann::json& e : expected) volumes.insert((int)e["volume"]);
  ASSERT_EQ(volumes.size(), 3u) << where;   // the set is read in all three

  std::string out, err;
  ASSERT_EQ(Ksfx("list --json set.exe", &out, &err), 0) << err;
  nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["entries"], expected);
  EXPECT_EQ(j["totals"]["entries"], 5);

  // From another folder, with the table: the volumes are looked for beside
  // the package.
  ASSERT_EQ(Shell("mkdir " + Quote(Path("elsewhere"))), 0);
  ASSERT_EQ(Shell("cd " + Quote(Path("elsewhere")) + " && " + Quote(KSFX_TOOL) + " list ../set.exe </dev/null", &out),
            0)
      << out;
  ExpectTableMatches(out, expected);
  EXPECT_NE(out.find("Volume Name"), std::string::npos) << out;

  // Without its last volume: what the first two hold, then why the rest is
  // missing, and the run stopped.
  ASSERT_EQ(Shell("mv " + Quote(Path("set-3.exe")) + " " + Quote(Path("elsewhere/kept.bin"))), 0);
  EXPECT_EQ(Ksfx("list --json set.exe </dev/null", &out, &err), 4) << err;
  j = nlohmann::json::parse(out);
  nlohmann::json firstTwo = nlohmann::json::array();
  for (const nlohmann::json& e : expected)
    if (e["volume"] < 3) firstTwo.push_back(e);
  EXPECT_EQ(j["entries"], firstTwo);
  EXPECT_NE(err.find("part 3 of the archive is missing"), std::string::npos) << err;
  EXPECT_NE(err.find("later entries are not listed"), std::string::npos) << err;
}

TEST_F(ListTest, ADamagedPackageListsWhatCanBeReadAndExits2) {
  MakeArchive();
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " pack -o out.exe in.zip"), 0);
  nlohmann::json expected = ZipfileEntries();
  std::string package = ReadFile(Path("out.exe"));
  const size_t end = package.size() - kEndRecordSize;
  ASSERT_EQ(ReadLe32((const u8*)&package[end]), ZipSignature(kEndKind));

  // The end record lists one entry more than the directory holds: the
  // five that are there are listed.
  std::string more = package;
  WriteLe16((u8*)&more[end + kEndEntryCount], 6);
  WriteLe16((u8*)&more[end + kEndDiskEntryCount], 6);
  WriteFile(Path("more.exe"), more);
  std::string out, err;
  EXPECT_EQ(Ksfx("list --json more.exe", &out, &err), 2);
  EXPECT_EQ(nlohmann::json::parse(out)["entries"], expected);
  EXPECT_NE(err.find("more.exe is damaged or incomplete"), std::string::npos) << err;

  // Cut before its end record: nothing to list.
  WriteFile(Path("cut.exe"), package.substr(0, end - 100));
  EXPECT_EQ(Ksfx("list cut.exe", &out, &err), 2);
  EXPECT_NE(out.find("0 entries"), std::string::npos) << out;
  EXPECT_NE(err.find("cut.exe is damaged or incomplete"), std::string::npos) << err;

  // A ZIP archive is no package.
  EXPECT_EQ(Ksfx("list in.zip", &out, &err), 2);
  EXPECT_NE(err.find("in.zip is not a package"), std::string::npos) << err;
}

}  // namespace
