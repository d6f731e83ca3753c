// ksfx pack and ksfx info, run as a user runs them, on archives that real
// tools make at test time, and on hand-made archives whose lengths lie.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "package/zip_format.h"
#include "core/packer.h"
#include "support/fixtures.h"
#include "support/seven_zip.h"
#include "support/zip_builder.h"

namespace {

// Runs the command-line tool through a shell in a scratch folder and checks its exit status, its
// output and the bytes it writes; one test also calls Pack() in this process. Tests first build
// input there, usually with MakePayload() and a real zip tool, then go through Ksfx(). Where a
// refusal must leave no trace, Listing() is taken before and after the run and the two texts are
// compared. Many tests walk a table of cases, with SCOPED_TRACE naming the row in a failure, so
// rows that share a folder must clear what an earlier row left.
class PackTest : public EngineTest {
 protected:
  // A folder tree with text, binary and empty files and an empty folder.
  void MakePayload() {
    // payload/empty gets no file, so archives made from the tree can carry a folder entry with
    // nothing below it.
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("payload/sub/deeper")) + " " + Quote(Path("payload/empty"))), 0);
    WriteFile(Path("payload/readme.txt"), TestContent(5000, 1, true));
    WriteFile(Path("payload/sub/data.bin"), TestContent(70000, 2, false));
    WriteFile(Path("payload/sub/deeper/zero.txt"), "");
  }

  // Runs ksfx with args in the scratch folder (or in folder, inside it);
  // gives its exit status.
  int Ksfx(const std::string& args, std::string* output = nullptr, const std::string& folder = "") {
    // args reaches the shell unquoted, so callers put their own quotes around values with spaces,
    // backslashes or brackets. The output holds error text as well as normal text, which is why
    // tests look for error messages in it.
    return Shell("cd " + Quote(folder.empty() ? dir : Path(folder)) + " && " + Quote(KSFX_TOOL) + " " + args,
                 output);
  }

  // Every file below folder with its type, size, modification time and link
  // target: equal listings mean nothing was written, replaced or removed.
  std::string Listing(const std::string& folder) {
    std::string listing;
    // find promises no order, so the sort is what makes two listings comparable. The folder itself
    // is listed too, with an empty name and its own modification time; adding or removing a file
    // changes that time, so even a temporary file that was created and deleted again shows up.
    Shell("cd " + Quote(Path(folder)) + " && find . -printf '%P %y %s %T@ %l\\n' | sort", &listing);
    return listing;
  }
};

// Counts line breaks, not pieces of text: "a\nb" gives 1, and a message without a final newline
// gives 0. A result of 1 for an error therefore also demands that its line is ended.
size_t Lines(const std::string& text) { return (size_t)std::count(text.begin(), text.end(), '\n'); }

// The producers whose archives a package must take as they are.
struct Producer {
  const char* name;
  std::string command;  // run in the scratch folder; makes in.zip from payload/
};
// Filled during static initialisation, so SevenZip() is called before a test body runs. Each
// command goes from the folder tree to in.zip in its own way: deflated, stored without
// compression, by another archiver, and with folder entries written one by one from Python.
const Producer kProducers[] = {
    {"Info-ZIP zip", "cd payload && zip -qr ../in.zip ."},
    {"Info-ZIP zip, stored", "cd payload && zip -qr0 ../in.zip ."},
    {"7-Zip", "cd payload && " + SevenZip() + " a -tzip -bso0 -bsp0 ../in.zip ."},
    {"Python zipfile",
     "python3 -c \"import zipfile, os\n"
     "with zipfile.ZipFile('in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
     "    for root, dirs, files in os.walk('payload'):\n"
     "        for n in dirs + files:\n"
     "            p = os.path.join(root, n); z.write(p, os.path.relpath(p, 'payload'))\""},
};

TEST_F(PackTest, PackagesOfEveryProducerPassUnzipAndShowZipinfosFigures) {
  MakePayload();
  for (const Producer& producer : kProducers) {
    SCOPED_TRACE(producer.name);
    // zip and 7-Zip add to an archive that already exists, so without this a row would test a
    // mixture of its own entries and the previous producer's. Removing out.exe keeps an older
    // package from passing the checks below.
    Shell("rm -f " + Quote(Path("in.zip")) + " " + Quote(Path("out.exe")));
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + producer.command), 0);
    ASSERT_EQ(Ksfx("pack --caption Demo --folder 'C:\\Demo' -o out.exe in.zip"), 0);

    std::string test;
    EXPECT_EQ(Shell("unzip -t " + Quote(Path("out.exe")), &test), 0) << test;
    // unzip warns about extra bytes at the beginning when the offsets in the directory do not
    // match the real positions in the file. No warning thus means the offsets count from the start
    // of the package, stub included.
    EXPECT_EQ(test.find("warning"), std::string::npos) << test;
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;

    std::string zipinfo, info;
    ASSERT_EQ(Shell("zipinfo -t " + Quote(Path("in.zip")), &zipinfo), 0);
    // zipinfo's total line: "N files, M bytes uncompressed, ..."
    long long files = -1, bytes = -1;
    // The byte total is read from behind the first comma. The null test on rest must come first,
    // as rest + 1 is used further along the same condition; the starting value -1 can match no
    // real count.
    const char* rest = std::strchr(zipinfo.c_str(), ',');
    ASSERT_TRUE(rest && std::sscanf(zipinfo.c_str(), "%lld", &files) == 1 && std::sscanf(rest + 1, "%lld", &bytes) == 1)
        << zipinfo;
    ASSERT_EQ(Ksfx("info --json out.exe", &info), 0) << info;
    nlohmann::json j = nlohmann::json::parse(info);
    // Folder entries count as entries on both sides: zipinfo includes them in its "files" figure.
    EXPECT_EQ(j["entryCount"], files);
    EXPECT_EQ(j["totalSize"], bytes);
    EXPECT_EQ(j["caption"], "Demo");
    EXPECT_EQ(j["defaultFolder"], "C:\\Demo");
    // 65,536 bytes of stub and two flag bytes make 65538. Then come the four strings with their
    // NULs: "C:\Demo" takes 7 + 1, the empty launch command 1, "Demo" 4 + 1 and the empty
    // description 1, which gives 65553.
    EXPECT_EQ(j["dataStart"], 65538 + 8 + 1 + 5 + 1);
    EXPECT_EQ(j["volumeNumber"], 1);
    EXPECT_EQ(j["moreVolumes"], 0);
    EXPECT_EQ(j["multiVolume"], false);
  }
}

TEST_F(PackTest, InfoShowsWhatTheStubSees) {
  MakePayload();
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && zip -qr ../in.zip readme.txt"), 0);
  WriteFile(Path("about.txt"), "Caf\xC3\xA9 \xE2\x82\xAC 5\n");
  ASSERT_EQ(Ksfx("pack --caption 'Na\xC3\xAFve' --description-file about.txt --launch readme.txt "
                 "--confirm-overwrite -o out.exe in.zip"),
            0);
  std::string info;
  ASSERT_EQ(Ksfx("info out.exe", &info), 0);
  // The text is compared whole, so a change to a label, its padding or the order of lines fails
  // here. Data start is 65538 plus 1 for the empty folder, 11 for "readme.txt", 6 for the caption
  // and 9 for the description, each with its NUL: 65565. The description's count of 8 characters
  // shows that the file's last line break was dropped.
  EXPECT_EQ(info,
            "Caption:           Na\xC3\xAFve\n"
            "Description:       Caf\xC3\xA9 \xE2\x82\xAC 5\n"
            "Default folder:    \n"
            "Launch command:    readme.txt\n"
            "Launch program:    readme.txt\n"
            "Launch arguments:  \n"
            "Confirm overwrite: yes\n"
            "Multi-volume:      no\n"
            "Temp:              no\n"
            "Admin:             no\n"
            "Volume:            1 (more volumes: 0)\n"
            "Signed:            no\n"
            "Data start:        65,565\n"
            "Entries:           1\n"
            "Total size:        5,000 bytes\n");
  // The strings are stored in Windows-1252: one byte each for the accented
  // letters and the euro sign.
  std::string package = ReadFile(Path("out.exe"));
  // The two flags right behind the stub: confirm overwrite is 1, multi-volume is 0. The explicit
  // length 2 keeps the NUL, at which a plain C string would end.
  EXPECT_EQ(package.substr(65536, 2), std::string("\1\0", 2));
  // 27 bytes of strings and then the 4-byte signature of the first local header, so this also
  // proves that the archive begins directly behind the settings. The length 27 is needed because
  // the literal holds NULs.
  EXPECT_EQ(package.substr(65538, 31),
            std::string("\0readme.txt\0Na\xEFve\0Caf\xE9 \x80 5\0", 27) + "PK\3\4");
}

// A description file's lines end in CR LF in the package, as the Welcome
// page's edit control breaks lines only there; one trailing line break is
// not part of the text.
TEST_F(PackTest, ADescriptionFilesLinesEndInCrLf) {
  MakePayload();
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && zip -qr ../in.zip readme.txt"), 0);
  struct Case {
    // What the file holds and what the package must store. A CR LF already there is not doubled, a
    // mixture comes out uniform, and only one break is taken from the end: "last\n\n" keeps one CR
    // LF.
    std::string file, stored;
  } cases[] = {
      {"one\ntwo\n", "one\r\ntwo"},
      {"one\r\ntwo\r\n", "one\r\ntwo"},
      {"one\r\ntwo\nthree", "one\r\ntwo\r\nthree"},
      {"\nfirst\n\nlast\n\n", "\r\nfirst\r\n\r\nlast\r\n"},
      {"no break", "no break"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(Path("about.txt"), c.file);
    std::string output;
    ASSERT_EQ(Ksfx("pack -q --description-file about.txt -o out.exe in.zip", &output), 0) << output;
    std::string package = ReadFile(Path("out.exe"));
    // The settings block: two flags, then the folder, the launch command,
    // the caption (all empty here) and the description, each ending in NUL.
    EXPECT_EQ(package.substr(65536 + 2 + 3, c.stored.size() + 1), c.stored + std::string(1, '\0'));
  }
}

TEST_F(PackTest, BadInputIsRefusedWithItsExitCodeAndNoOutput) {
  MakePayload();
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && zip -qr ../in.zip ."), 0);
  // The row about several disks needs an archive that really is split, so the payload must
  // compress to more than 64 KiB; a smaller one would come out as a single ordinary archive.
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && zip -qr -s 64k ../split.zip ."), 0);
  WriteFile(Path("short-stub.exe"), "MZ");
  WriteFile(Path("text.zip"), "this is not an archive");
  WriteFile(Path("file.txt"), "a file, not a folder");
  struct Case {
    const char* what;
    std::string args;
    const char* message;  // part of the one-line error
    // The defaults for code and out let most rows leave them off. A row that sets out must also
    // give code, since the values are assigned in order.
    int code = 2;         // bad input; 3 for a command line that cannot be followed
    const char* out = "out.exe";
  } cases[] = {
      {"folder too long", "--folder " + std::string(260, 'f') + " in.zip", "--folder is 260 characters"},
      {"launch too long", "--launch " + std::string(320, 'l') + " in.zip", "--launch is 320"},
      {"caption too long", "--caption " + std::string(80, 'c') + " in.zip", "--caption is 80"},
      {"description too long", "--description " + std::string(1000, 'd') + " in.zip",
       "--description is 1000"},
      {"no Windows-1252 form", "--caption '\xE6\xBC\xA2' in.zip", "no Windows-1252 form"},
      {"not a ZIP archive", "text.zip", "not a ZIP archive"},
      {"missing archive", "nothing.zip", "cannot open nothing.zip: No such file or directory"},
      {"several disks", "split.zip", "spans several disks"},
      {"stub of the wrong size", "--stub short-stub.exe in.zip", "is 2 bytes"},
      {"missing stub", "--stub no-stub.exe in.zip", "cannot open the stub no-stub.exe: No such file or directory"},
      {"output in a missing folder", "in.zip", "cannot write no/such/folder/out.exe: No such file or directory", 2,
       "no/such/folder/out.exe"},
      {"output below a file", "in.zip", "cannot write file.txt/out.exe: Not a directory", 2, "file.txt/out.exe"},
      {"both descriptions", "--description a --description-file text.zip in.zip", "excludes", 3},
      {"folder as the archive", "--zip payload", "payload is not a file"},
      {"folder as the stub", "--stub payload in.zip", "payload is not a file"},
      {"folder as the description", "--description-file payload in.zip", "is actually a directory", 3},
      {"a volume size that is no size", "--volume-size 12q in.zip", "12q is not a size", 3},
      {"a switch given twice with different values", "--caption a --caption b in.zip", "--caption", 3},
      {"an exclusion whose set is not closed", "--exclude '[]' payload", "'[]'", 3},
      {"an exclusion whose range runs backwards", "--exclude '[z-a]' payload", "runs backwards", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_EQ(Ksfx("pack -o " + std::string(c.out) + " " + c.args, &output), c.code) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    // One line exactly: the message may neither be followed by a usage text nor lack its line
    // break.
    EXPECT_EQ(Lines(output), 1u) << output;
    EXPECT_FALSE(Exists(Path("out.exe")));
    // The status of the pipeline is grep's: 1 means it found no match, while 0 would mean that a
    // name containing "partial" is in the folder. No input of this test may have such a name.
    EXPECT_EQ(Shell("ls " + Quote(dir) + " | grep -q partial"), 1) << "a partial file was left";
  }
  // The limits themselves are accepted.
  EXPECT_EQ(Ksfx("pack -o out.exe --folder " + std::string(259, 'f') + " --launch " +
                 std::string(319, 'l') + " --caption " + std::string(79, 'c') + " --description " +
                 std::string(999, 'd') + " in.zip"),
            0);
}

// The stub fails an entry whose path below the folder it proposes is
// longer than 259 characters: pack warns of it, and test counts it, the
// same from any current folder.
TEST_F(PackTest, PathsAreMeasuredBelowTheProposedFolder) {
  // 200 + 1 + 45 + 4 = 250 characters. Below "C:\Tools" that makes 8 + 1 + 250 = 259, the longest
  // path allowed; the one letter more in "C:\Tools1" gives 260.
  const std::string name = std::string(200, 'a') + "/" + std::string(45, 'b') + ".txt";   // 250 characters
  // writestr puts the name straight into the archive, so the long path need not exist on disk.
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 -c \"import zipfile\n"
                  "with zipfile.ZipFile('in.zip', 'w') as z: z.writestr('" + name + "', 'x')\""),
            0);
  // A current folder more than 240 characters deep. If the current folder entered into the
  // measured length, the rows that fit would fail when test runs from here.
  const std::string deep = "d/" + std::string(120, 'c') + "/" + std::string(120, 'c');
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path(deep))), 0);
  struct Case {
    const char* folder;   // --folder
    bool tooLong;
  } cases[] = {
      {"", false},                         // C:\ (no TEMP here): 258 characters
      {"C:\\Tools", false},                // 259
      {"C:\\Tools1", true},                // 260
      {"C:\\Program Files\\Vendor", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string output;
    const std::string folder = *c.folder ? "--folder " + Quote(c.folder) + " " : "";
    // With no --folder the proposal depends on TEMP, so TEMP is removed from the environment to
    // make the first row the same on each machine. Ksfx() is not used because env has to stand
    // before the tool. Status 0 is expected for the long paths too: pack warns but still writes
    // the package.
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && env -u TEMP " + Quote(KSFX_TOOL) + " pack -o out.exe " + folder + "in.zip",
                    &output),
              0)
        << output;
    EXPECT_EQ(output.find("is too long to be extracted into") != std::string::npos, c.tooLong) << output;
    for (const std::string& from : {std::string("/"), Path(deep)}) {
      SCOPED_TRACE("from " + from);
      // Unlike pack, test reports the long path in its exit status: 1 instead of 0.
      EXPECT_EQ(Shell("cd " + Quote(from) + " && env -u TEMP " + Quote(KSFX_TOOL) + " test " + Quote(Path("out.exe")),
                      &output),
                c.tooLong ? 1 : 0)
          << output;
      EXPECT_EQ(output.find("longer than 259 characters") != std::string::npos, c.tooLong) << output;
      // The comma ends the folder's name, so "C:\Tools," cannot be satisfied by a message about
      // "C:\Tools1".
      const std::string below = std::string("measured below ") + (*c.folder ? c.folder : "C:\\") + ",";
      EXPECT_EQ(output.find(below) != std::string::npos, c.tooLong) << output;
    }
  }
}

TEST_F(PackTest, ArchiveWithBytesInFrontKeepsItsEntriesReachable) {
  // Offsets counted from the archive's own start although junk precedes it:
  // the packer finds the real start and the package still tests clean.
  MakePayload();
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && zip -qr ../plain.zip ."), 0);
  // The offsets inside plain.zip stay as they were, so each is now 777 too low for its place in
  // in.zip.
  WriteFile(Path("in.zip"), std::string(777, 'j') + ReadFile(Path("plain.zip")));
  ASSERT_EQ(Ksfx("pack -o out.exe in.zip"), 0);
  std::string test;
  EXPECT_EQ(Shell("unzip -t " + Quote(Path("out.exe")), &test), 0) << test;
  EXPECT_EQ(test.find("warning"), std::string::npos) << test;
}

TEST_F(PackTest, InfoRefusesWhatIsNotAPackage) {
  // 70,000 bytes are more than the stub's 65,536 and the flags, so the file is not refused merely
  // for being too short to hold settings.
  WriteFile(Path("plain.txt"), std::string(70000, 'x'));
  std::string output;
  EXPECT_EQ(Ksfx("info plain.txt", &output), 2);
  EXPECT_NE(output.find("not a package"), std::string::npos) << output;
  EXPECT_EQ(Ksfx("info missing.exe", &output), 2);
  EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
}

TEST_F(PackTest, InfoOfAThreeVolumeSetCountsEveryVolumeAndNamesTheMissingOnes) {
  MakePayload();
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && zip -qr ../in.zip ."), 0);
  ASSERT_EQ(Ksfx("pack --volume-size 80000 -o set.exe in.zip"), 0);
  // The table below takes volume 3 for the last one, so exactly three volumes must come out. A
  // change to the payload or to the volume size has to keep that.
  ASSERT_TRUE(Exists(Path("set-3.exe")));
  ASSERT_FALSE(Exists(Path("set-4.exe")));
  // Each entry's size by its name (Python's zipfile), and the volume file
  // its local header lies in (found in the volume files' own bytes).
  std::string sizes, where;
  // The size is printed before the name so that the line can be cut at its first space, whatever
  // the name contains.
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 -c \"import zipfile\n"
                  "for i in zipfile.ZipFile('in.zip').infolist(): print(i.file_size, i.filename)\"",
                  &sizes),
            0);
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 " + Quote(std::string(KSFX_SOURCE) + "/tests/support/local_headers.py") +
                      " set.exe set-2.exe set-3.exe",
                  &where),
            0);
  std::map<std::string, long long> sizeOf;
  std::istringstream sizeLines(sizes);
  // Cuts at the first space: "5000 readme.txt" becomes sizeOf["readme.txt"] = 5000.
  for (std::string line; std::getline(sizeLines, line);)
    sizeOf[line.substr(line.find(' ') + 1)] = std::stoll(line.substr(0, line.find(' ')));
  // The entries and bytes whose headers lie before volume `before`.
  auto countedBefore = [&](int before, long long& bytes) {
    // Each line of where starts with a volume number, at which stoi stops, followed by a space and
    // the entry's name. An entry belongs to the volume its local header lies in, even if its data
    // runs on into the next, and its size is looked up by that name.
    int count = 0;
    bytes = 0;
    std::istringstream lines(where);
    for (std::string line; std::getline(lines, line);)
      if (std::stoi(line) < before) {
        count++;
        bytes += sizeOf[line.substr(line.find(' ') + 1)];
      }
    return count;
  };

  // What --json gives for a volume that was found; one that is missing has null as its file and
  // present false. The file is named without its folder, although the package is opened as
  // case/set.exe.
  const nlohmann::json present1 = {{"number", 1}, {"file", "set.exe"}, {"present", true}};
  const nlohmann::json present2 = {{"number", 2}, {"file", "set-2.exe"}, {"present", true}};
  const nlohmann::json present3 = {{"number", 3}, {"file", "set-3.exe"}, {"present", true}};
  struct Case {
    const char* what;
    // Only 2 or 3 fit here besides 0: the first volume is set.exe, without a number, and is the
    // package that info opens.
    int removed;   // the volume taken away, 0: none
    int code;
    nlohmann::json volumes;
    bool lastFound;
    const char* line;   // the text form's line of volumes
  } cases[] = {
      {"whole", 0, 0, {present1, present2, present3}, true, "1 set.exe, 2 set-2.exe, 3 set-3.exe"},
      {"without volume 2", 2, 4,
       {present1, {{"number", 2}, {"file", nullptr}, {"present", false}}, present3}, true,
       "1 set.exe, 2 missing, 3 set-3.exe"},
      {"without the last volume", 3, 4,
       {present1, present2, {{"number", 3}, {"file", nullptr}, {"present", false}}}, false,
       "1 set.exe, 2 set-2.exe, 3 missing; the last volume was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case in a folder of its own, run from elsewhere: the volumes are
    // looked for beside the package.
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && rm -rf case && mkdir case && cp set*.exe case/"), 0);
    if (c.removed) {
      ASSERT_EQ(Shell("rm " + Quote(Path("case/set-" + std::to_string(c.removed) + ".exe"))), 0);
    }
    long long bytes = 0;
    // Counting stops at the gap. Without volume 2 only headers in volume 1 count, although volume
    // 3 is there; for the whole set the bound 4 lies behind the last volume and lets all three in.
    const int entries = countedBefore(c.removed ? c.removed : 4, bytes);
    std::string info;
    // The empty standard input means that nothing can wait for an answer, and dropping standard
    // error leaves only the JSON for the parser. The parentheses make both redirections cover the
    // whole command.
    EXPECT_EQ(Shell("(cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " info --json case/set.exe </dev/null 2>/dev/null)",
                    &info),
              c.code)
        << info;
    nlohmann::json j = nlohmann::json::parse(info);
    EXPECT_EQ(j["schemaVersion"], 1);
    EXPECT_EQ(j["multiVolume"], true);
    EXPECT_EQ(j["entryCount"], entries);
    EXPECT_EQ(j["totalSize"], bytes);
    EXPECT_EQ(j["volumes"], c.volumes);
    EXPECT_EQ(j["lastVolumeFound"], c.lastFound);
    // A missing volume is reported by the exit code 4 and the volume list; it does not make the
    // set damaged.
    EXPECT_EQ(j["damaged"], false);
    // Standard error is kept this time, as the message about the missing part is looked for in the
    // same text.
    EXPECT_EQ(Ksfx("info case/set.exe </dev/null", &info), c.code);
    // The line breaks on both sides pin the whole line, so an unexpected addition such as "the
    // last volume was not found" fails the other rows.
    EXPECT_NE(info.find(std::string("\nVolumes:           ") + c.line + "\n"), std::string::npos) << info;
    if (c.removed) {
      EXPECT_NE(info.find("part " + std::to_string(c.removed) + " of the archive is missing"), std::string::npos)
          << info;
    }
  }
  // The whole set holds every entry of the archive.
  long long bytes = 0, total = 0;
  // The call also fills bytes, which the comparison with total below relies on.
  EXPECT_EQ(countedBefore(4, bytes), (int)sizeOf.size());
  for (const auto& entry : sizeOf) total += entry.second;
  EXPECT_EQ(bytes, total);
}

TEST_F(PackTest, HelpListsEveryOption) {
  std::string help;
  // Help that was asked for exits 0; the usage shown for a missing or unknown command comes with
  // 3.
  ASSERT_EQ(Ksfx("pack --help", &help), 0);
  for (const char* option : {"--caption", "--description", "--description-file", "--folder",
                             "--launch", "--confirm-overwrite", "--stub", "-o"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  ASSERT_EQ(Ksfx("--help", &help), 0);
  EXPECT_NE(help.find("pack"), std::string::npos);
  EXPECT_NE(help.find("info"), std::string::npos);
}

TEST_F(PackTest, LengthsRunningPastTheirRecordAreRefusedAsDamaged) {
  // One empty entry whose local header ends right at the central directory;
  // each row makes one of the lengths the packer follows run past it.
  ZipBuilder zip;
  zip.Add("a.txt", "");
  const std::string built = zip.Build();
  // The entry has no data and its name is 5 bytes long, so the local header ends at 30 + 5 = 35,
  // where the directory begins. The check below reads that offset back from the end record; the
  // rows' arithmetic depends on it.
  const size_t directory = kLocalHeaderSize + 5;
  ASSERT_EQ(ReadLe32((const uint8_t*)built.data() + built.size() - kEndRecordSize + kEndDirectoryOffset),
            directory);
  struct Case {
    const char* what;
    // Counted from the start of the archive. The local header lies at 0, so its field offsets are
    // used as they are, while fields of the central record need directory added.
    size_t at;       // the field patched
    int width;       // its bytes
    // The border is 35. A name length of 5 rewrites the value already there and is accepted; a
    // name of 6, an extra field of 1 or data of 1 each end at 36, one byte inside the directory,
    // and are refused.
    uint32_t value;
    bool accepted;
  } cases[] = {
      {"header and data ending right at the central directory", kLocalNameLength, 2, 5, true},
      {"name length past the archive", kLocalNameLength, 2, 0xFFFF, false},
      {"extra length past the archive", kLocalExtraLength, 2, 0xFFFF, false},
      {"name running into the central directory", kLocalNameLength, 2, 6, false},
      {"extra field running into the central directory", kLocalExtraLength, 2, 1, false},
      {"data running into the central directory", directory + kCentralCompressedSize, 4, 1, false},
      {"data past the archive", directory + kCentralCompressedSize, 4, 0x7FFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("case")) + " && mkdir " + Quote(Path("case"))), 0);
    std::string archive = built;
    // ZIP numbers are little-endian, so the low byte goes first: 6 in two bytes becomes 06 00.
    for (int i = 0; i < c.width; i++) archive[c.at + i] = (char)(c.value >> (8 * i));
    WriteFile(Path("case/built.zip"), archive);
    const std::string before = Listing("case");

    // Packs once as a single file and once through the volume split, which must refuse the same
    // lengths with the same words.
    for (const char* volumes : {"", "--volume-size 1M "}) {
      SCOPED_TRACE(volumes);
      std::string output;
      EXPECT_EQ(Ksfx("pack " + std::string(volumes) + "-o out.exe built.zip", &output, "case"), c.accepted ? 0 : 2)
          << output;
      if (c.accepted) {
        // Clears the way for the second pass and for the call in this process, which write the
        // same out.exe.
        Shell("rm -f " + Quote(Path("case/out.exe")));
        continue;
      }
      // rfind with position 0 can match only at the very start, so this tests for a prefix.
      EXPECT_EQ(output.rfind("ksfx pack: built.zip is damaged (", 0), 0u) << output;
      EXPECT_EQ(Lines(output), 1u) << output;
      EXPECT_EQ(Listing("case"), before);
    }

    // In this process too, where the sanitizers watch every byte the
    // volume split reads.
    PackOptions options;
    options.archive = Path("case/built.zip");
    options.out = Path("case/out.exe");
    options.stub = KSFX_STUB;
    // The same 1 MiB as the --volume-size 1M above.
    options.volumeSize = 1 << 20;
    std::string error;
    EXPECT_EQ(Pack(options, error), c.accepted) << error;
    if (c.accepted) continue;
    EXPECT_NE(error.find("built.zip is damaged ("), std::string::npos) << error;
    EXPECT_EQ(Listing("case"), before);
  }
}

TEST_F(PackTest, AnOutputNamingAnInputIsRefusedAndNothingChanges) {
  MakePayload();
  // The fixed old time makes a rewrite visible: a replaced file would get the present time and
  // differ in Listing() even with the same size.
  ASSERT_EQ(Shell("mkdir " + Quote(Path("base")) + " && cd " + Quote(Path("payload")) +
                  " && zip -qr ../base/in.zip . && cp " + Quote(KSFX_STUB) + " ../base/stub.exe" +
                  " && touch -d @1000000000 ../base/in.zip ../base/stub.exe"),
            0);
  // Each row runs in a fresh copy of base/ after its setup; --volume-size
  // 70000 cuts in.zip into three volumes.
  struct Case {
    const char* what;
    // Runs inside case/ at the end of a chain of && commands; "true" stands for no setup, as an
    // empty command there would be a syntax error.
    std::string setup;
    std::string args;
    // What counts is whether both names lead to the same file. Links and detours through folders
    // are refused, while a separate copy is accepted, even though cp -p gives it the same size and
    // time as the input.
    bool refused;
  } cases[] = {
      {"the same name", "true", "-o in.zip in.zip", true},
      {"through ./", "true", "-o ./in.zip in.zip", true},
      {"through a folder and ..", "mkdir sub", "-o sub/../in.zip in.zip", true},
      {"an absolute and a relative name", "true", "-o " + Quote(Path("case/in.zip")) + " in.zip", true},
      {"a symbolic link", "ln -s in.zip link.exe", "-o link.exe in.zip", true},
      {"a hard link", "ln in.zip hard.exe", "-o hard.exe in.zip", true},
      {"the same name, multi-volume", "true", "--volume-size 70000 -o in.zip in.zip", true},
      {"the archive as the third volume", "mv in.zip pkg-3.exe", "--volume-size 70000 -o pkg.exe pkg-3.exe",
       true},
      {"the archive as the output's temporary", "mv in.zip out.exe.ksfx-partial",
       "-o out.exe out.exe.ksfx-partial", true},
      {"the stub", "true", "--stub stub.exe -o stub.exe in.zip", true},
      {"the stub as the second volume", "mv stub.exe pkg-2.exe",
       "--volume-size 70000 --stub pkg-2.exe -o pkg.exe in.zip", true},
      {"the stub through a link", "ln -s stub.exe link.exe", "--stub stub.exe -o link.exe in.zip", true},
      {"another file of the same name", "mkdir other && cp -p in.zip other/in.zip",
       "-o other/in.zip in.zip", false},
      {"another file as a volume", "cp -p in.zip pkg-2.exe", "--volume-size 70000 -o pkg.exe in.zip", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // cp -a keeps the old times set in base/, which the listings rely on.
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("case")) + " && cp -a " + Quote(Path("base")) + " " +
                    Quote(Path("case")) + " && cd " + Quote(Path("case")) + " && " + c.setup),
              0);
    // Taken after the setup, so that the links, folders and renamed files it makes are not
    // mistaken for changes by pack.
    const std::string before = Listing("case");
    std::string output;
    int code = Ksfx("pack " + c.args, &output, "case");
    if (!c.refused) {
      EXPECT_EQ(code, 0) << output;
      // An accepted row must still leave its input as it was; base/ holds the untouched bytes to
      // compare with. The changed listing then shows that output was really written.
      EXPECT_EQ(ReadFile(Path("case/in.zip")), ReadFile(Path("base/in.zip")));
      EXPECT_NE(Listing("case"), before);
      continue;
    }
    EXPECT_EQ(code, 2) << output;
    EXPECT_NE(output.find("would replace the"), std::string::npos) << output;
    // The output is named as given, never as the temporary written first.
    EXPECT_EQ(output.find(".ksfx-partial would"), std::string::npos) << output;
    EXPECT_EQ(Lines(output), 1u) << output;
    EXPECT_EQ(Listing("case"), before);
  }
}

TEST_F(PackTest, EveryCommandLineErrorExits3WithOneLineOrTheUsage) {
  struct Case {
    // None of the files named here exists in the scratch folder. Status 3, not the 2 of a file
    // that cannot be opened, therefore shows that the command line is judged before files are
    // touched.
    const char* args;
    bool usage;   // no command to run: the usage follows on stderr
  } cases[] = {
      {"", true},
      {"frobnicate", true},
      {"--bogus", false},
      {"pack in.zip", false},
      {"pack --bogus -o out.exe in.zip", false},
      {"pack --floppy --volume-size 2M -o out.exe in.zip", false},
      {"pack --volume-size 0 -o out.exe in.zip", false},
      {"pack -o", false},
      {"info", false},
      {"info --json a.exe b.exe", false},
      {"list", false},
      {"l --bogus a.exe", false},
      {"extract", false},
      {"extract --overwrite sometimes package.exe", false},
      {"test", false},
      {"test --bogus package.exe", false},
      {"version --bogus", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string output;
    // Ksfx() would mix the two streams, so they go to separate files here: the complaint belongs
    // on standard error, and standard output must stay empty for whatever reads it.
    EXPECT_EQ(Shell("(cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + c.args + " >stdout.txt 2>stderr.txt)",
                    &output),
              3);
    std::string error = ReadFile(Path("stderr.txt"));
    EXPECT_EQ(ReadFile(Path("stdout.txt")), "");
    if (c.usage) {
      EXPECT_NE(error.find("Usage: ksfx"), std::string::npos) << error;
      EXPECT_NE(error.find("Exit codes"), std::string::npos) << error;
      // With no arguments at all there is no word to call an unknown command, so only the usage is
      // expected.
      if (*c.args) {
        EXPECT_EQ(error.rfind(std::string("ksfx: ") + c.args + " is not a command\n", 0), 0u) << error;
      }
    } else {
      EXPECT_EQ(Lines(error), 1u) << error;
      EXPECT_EQ(error.rfind("ksfx: ", 0), 0u) << error;
      // The single line replaces the usage text, so it has to point to --help.
      EXPECT_NE(error.find("--help"), std::string::npos) << error;
    }
    EXPECT_FALSE(Exists(Path("out.exe")));
  }
}

}  // namespace
