// Hostile and damaged archives, each a few hundred bytes made by hand, run
// through ksfx extract and ksfx test as a user runs them: the exit code and
// the messages each must give, what lands in the destination, and a look
// over the whole scratch folder that nothing landed anywhere else.
#include <sys/stat.h>
#include <zlib.h>

#include <functional>

#include "package/zip_format.h"
#include "support/fixtures.h"
#include "support/zip_builder.h"

namespace {

// Writes the value low byte first, the order ZIP fields use, whatever the host's own order:
// 0x00000140 becomes 40 01 00 00. It overwrites in place and checks no bounds, so the caller must
// make sure that four bytes exist from at onward.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[at + i] = (char)(value >> (8 * i));
}
void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = (char)value;
  bytes[at + 1] = (char)(value >> 8);
}
uint32_t Le32(const std::string& bytes, size_t at) { return ReadLe32((const u8*)bytes.data() + at); }

// A raw DEFLATE stream of data (zlib, level 9).
std::string Deflate(const std::string& data) {
  // Negative window bits (-15) make zlib leave out its own header and checksum trailer, which is
  // the form a ZIP entry of method 8 holds. The output buffer is sized by deflateBound after
  // deflateInit2, so one call with Z_FINISH can complete the stream; the resize then cuts the
  // buffer to the bytes really produced.
  z_stream z = {};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The overlap bomb: one deflated entry of size zero bytes, and count central
// records named f00, f01, ... that all point at its local header.
std::string OverlapBomb(int count, size_t size) {
  // Builds a normal one-entry archive, then takes it apart into local header with data, central
  // record and end record, and repeats the central record. The copies keep the same local header
  // offset, so each claims the same compressed bytes. With count 64, the test expects f00 to be
  // written and the other 63 to fail.
  std::string zeros(size, '\0');
  ZipBuilder zip;
  BuiltEntry& e = zip.Add("f00", Deflate(zeros));
  e.method = 8;
  // The checksum and the size describe the unpacked zeros, not the deflated bytes, so the first
  // entry is sound in itself and the overlap is what the others fail on.
  e.crc32 = (uint32_t)crc32(0, (const Bytef*)zeros.data(), (uInt)zeros.size());
  e.uncompressedSize = (uint32_t)size;
  std::string one = zip.Build();
  // Counting back kEndRecordSize from the end finds the end record because the built archive has
  // nothing after it.
  size_t end = one.size() - kEndRecordSize;
  size_t directory = Le32(one, end + kEndDirectoryOffset);
  std::string record = one.substr(directory, end - directory);
  std::string bytes = one.substr(0, directory);
  // The name follows the fixed part of the record, with 'f' at its first byte, so the digits go at
  // +1 and +2: i = 63 gives f63. Two digits hold for i up to 99, so count must not exceed 100. The
  // name length stays the same, which lets one record serve for all copies.
  for (int i = 0; i < count; i++) {
    record[kCentralHeaderSize + 1] = (char)('0' + i / 10);
    record[kCentralHeaderSize + 2] = (char)('0' + i % 10);
    bytes += record;
  }
  std::string tail = one.substr(end);
  // The end record holds the entry count twice, for this disk (offset 8) and in total, and both
  // must agree with the repeated records. The directory offset needs no change, as the directory
  // still starts right after the same entry data.
  Put16(tail, 8, (uint16_t)count);
  Put16(tail, kEndEntryCount, (uint16_t)count);
  Put32(tail, kEndDirectorySize, (uint32_t)(record.size() * count));
  return bytes + tail;
}

class HostileTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without both
    // folders.
    ASSERT_EQ(Shell("mkdir " + Quote(Path("dest")) + " " + Quote(Path("outside"))), 0);
  }

  // Packs zip bytes as pkg.exe (with the package's overwrite question when asked).
  void PackBytes(const std::string& zip, bool confirmOverwrite = false) {
    WriteFile(Path("in.zip"), zip);
    PackOrFail(Path("in.zip"), Path("pkg.exe"), "", "", confirmOverwrite);
  }

  // Runs ksfx with no terminal and a deadline: a run that hangs fails.
  int Ksfx(const std::string& arguments, std::string* output) {
    // Standard input is /dev/null, so a question gets end of file instead of waiting for an
    // answer. timeout exits with 124 when it had to stop the command, which tells a hang apart
    // from the tool's own exit codes.
    int code = Shell("cd " + Quote(dir) + " && timeout 30 " + Quote(KSFX_TOOL) + " " + arguments + " < /dev/null",
                     output);
    EXPECT_NE(code, 124) << "ksfx " << arguments << " did not end";
    return code;
  }

  // Everything in the scratch folder outside dest/, one path a line.
  std::string OutsideDest() {
    std::string listing;
    // Pruning leaves out dest itself as well as its contents. Sorting gives a fixed order, so
    // listings taken before and after a run can be compared as plain strings.
    Shell("cd " + Quote(dir) + " && find . -path ./dest -prune -o -print | sort", &listing);
    return listing;
  }
};

// One archive shape with its expected outcome. The archive is given as a function, so its bytes
// are built when the loop reaches the row; an empty patch leaves the package as it was packed.
struct Row {
  const char* what;
  std::function<std::string()> zip;   // the archive to pack
  std::function<void(std::string&)> patch;   // then done to the package, if set
  int extractCode, testCode;
  std::vector<const char*> says;      // texts the output of extract holds
  std::map<std::string, std::string> files;   // what dest/ must hold, exactly (a folder: "/")
};

std::string Built(std::function<void(ZipBuilder&)> fill) {
  ZipBuilder zip;
  fill(zip);
  return zip.Build();
}

TEST_F(HostileTest, EachShapeGivesItsOutcomeAndNothingLandsOutsideTheDestination) {
  const std::string deflatedText = Deflate(std::string(3000, 'k'));
  const std::vector<Row> rows = {
      {"an empty name between two good entries",
       [] { return Built([](ZipBuilder& z) { z.Add("a.txt", "a"); z.Add("", "lost"); z.Add("b.txt", "b"); }); },
       {}, 1, 1, {"2 files written, 0 folders made, 0 kept, 1 passed over", "passed over: (no name)"}, {{"a.txt", "a"}, {"b.txt", "b"}}},
      {"a name starting with a NUL byte",
       [] { return Built([](ZipBuilder& z) { z.Add(std::string("\0x", 2), "lost"); z.Add("b.txt", "b"); }); },
       {}, 1, 1, {"1 file written, 0 folders made, 0 kept, 1 passed over"}, {{"b.txt", "b"}}},
      {"a NUL byte inside a name that would replace another entry's file",
       [] {
         return Built([](ZipBuilder& z) {
           z.Add("readme.txt", "the real one");
           z.Add(std::string("readme.txt\0.evil", 16), "evil");
         });
       },
       {}, 1, 1, {"1 file written, 0 folders made, 0 kept, 1 passed over"}, {{"readme.txt", "the real one"}}},
      // From a Unix producer, whose bytes reach the name checks as they are
      // (a DOS producer's would be read in code page 437 first).
      {"device names with superscript digits",
       [] {
         return Built([](ZipBuilder& z) {
           z.Add("COM\xB9", "1");
           z.Add("lpt\xB2.txt", "2");
           z.Add("sub/Com\xB3.log", "3");
           z.Add("COM\xB9x", "kept");   // not a device: four letters and more
           for (BuiltEntry& e : z.entries) e.versionMadeBy = 3 << 8 | 20;
         });
       },
       {}, 1, 1, {"1 file written, 0 folders made, 0 kept, 3 passed over"}, {{"COM\xB9x", "kept"}}},
      // Windows takes each later name for the file of an earlier one: it
      // is passed over, and the earlier file keeps its contents.
      {"names that Windows takes for a file written before them",
       [] {
         return Built([](ZipBuilder& z) {
           const char* pairs[][2] = {
               {"\xC5\x81.txt", "\xC5\x82.txt"},           // Ł ł
               {"\xC4\x8C", "\xC4\x8D"},                   // Č č
               {"\xC5\x92", "\xC5\x93"},                   // Œ œ
               {"\xEF\xBC\xA1", "\xEF\xBD\x81"},           // fullwidth Ａ ａ
               {"\xCE\xA3x", "\xCF\x82x"},                 // Σ and final ς
               {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},   // Deseret, beyond the BMP
               {"Same.txt", "same.txt"},
               {"dup", "dup"},                             // two records of one name
               {"d/x", "d//x"},
               {"e/y", "./E/y"},
           };
           for (auto& pair : pairs) {
             z.Add(pair[0], "first").flags = 0x800;
             z.Add(pair[1], "second").flags = 0x800;
           }
         });
       },
       {}, 1, 1, {"10 files written, 0 folders made, 0 kept, 10 passed over", "Windows takes its name for a file written before it"},
       {{"\xC5\x81.txt", "first"}, {"\xC4\x8C", "first"}, {"\xC5\x92", "first"}, {"\xEF\xBC\xA1", "first"},
        {"\xCE\xA3x", "first"}, {"\xF0\x90\x90\x80", "first"}, {"Same.txt", "first"}, {"dup", "first"},
        {"d", "/"}, {"d/x", "first"}, {"e", "/"}, {"e/y", "first"}}},
      {"names that Windows changes or refuses",
       [] {
         return Built([](ZipBuilder& z) {
           z.Add("x", "x");
           z.Add("a/b", "the real one");
           for (const char* name : {"x.", "trail.", "blank ", "sub./f", "a<b", "q?", "star*", "pipe|", "quote\"",
                                    "gt>"})
             z.Add(name, "refused");
           // A Unix name holding '\' would land on a/b.
           z.Add("a\\b", "lost").versionMadeBy = 3 << 8 | 20;
         });
       },
       {}, 1, 1, {"2 files written, 0 folders made, 0 kept, 11 passed over"}, {{"x", "x"}, {"a", "/"}, {"a/b", "the real one"}}},
      // A Unix producer's bytes that are no UTF-8 are kept as they are on
      // Linux: no case of theirs is guessed.
      {"Unix bytes that are no text",
       [] {
         return Built([](ZipBuilder& z) {
           z.Add("\xC0x", "upper");
           z.Add("\xE0x", "lower");
           for (BuiltEntry& e : z.entries) e.versionMadeBy = 3 << 8 | 20;
         });
       },
       {}, 0, 0, {"2 files written, 0 folders made"}, {{"\xC0x", "upper"}, {"\xE0x", "lower"}}},
      // A DOS producer's name in code page 437: 0xFD is the superscript
      // two, 0xFC the superscript n, which is no letter n.
      {"devices of code page 437 names",
       [] {
         return Built([](ZipBuilder& z) {
           z.Add("COM\xFD.txt", "port");
           z.Add("lpt\xFD", "port");
           z.Add("\xFCul.txt", "a file");
           for (BuiltEntry& e : z.entries) e.versionMadeBy = 20;
         });
       },
       {}, 1, 1, {"1 file written, 0 folders made, 0 kept, 2 passed over"}, {{"\xE2\x81\xBFul.txt", "a file"}}},
      // Data past the declared size, the CRC-32 over all of it: the size
      // bounds the entry, stored or deflated.
      {"entries whose data holds more than their declared size",
       [] {
         return Built([](ZipBuilder& z) {
           z.Add("stored.txt", std::string(20, 's')).uncompressedSize = 10;
           std::string big(262150, 'd');
           BuiltEntry& e = z.Add("deflated.txt", Deflate(big));
           e.method = 8;
           e.crc32 = (uint32_t)crc32(0, (const Bytef*)big.data(), (uInt)big.size());
           e.uncompressedSize = 10;
           z.Add("fits.txt", std::string(10, 'f'));
         });
       },
       {}, 1, 1, {"1 file written, 0 folders made, 0 kept, 0 passed over, 2 failed", "its data holds more than its declared size"},
       {{"fits.txt", std::string(10, 'f')}}},
      {"a file entry marked as a folder that holds data",
       [deflatedText] {
         return Built([&](ZipBuilder& z) {
           BuiltEntry& e = z.Add("data.txt", deflatedText);
           e.method = 8;
           e.crc32 = (uint32_t)crc32(0, (const Bytef*)std::string(3000, 'k').data(), 3000);
           e.uncompressedSize = 3000;
           e.externalAttributes = 0x10;
           z.Add("empty", "").externalAttributes = 0x10;   // no data: still a folder
         });
       },
       {}, 0, 0, {"1 file written, 1 folder made"}, {{"data.txt", std::string(3000, 'k')}, {"empty", "/"}}},
      {"a read-only folder before its own files, and a read-only ./",
       [] {
         return Built([](ZipBuilder& z) {
           z.Add("./", "").externalAttributes = 0x11;
           z.Add("ro/", "").externalAttributes = 0x11;
           z.Add("ro/f.txt", "inside");
         });
       },
       {}, 0, 0, {"1 file written, 2 folders made"}, {{"ro", "/"}, {"ro/f.txt", "inside"}}},
      {"an end record that counts 1 of 3 records",
       [] {
         std::string zip = Built([](ZipBuilder& z) { z.Add("1.txt", "1"); z.Add("2.txt", "2"); z.Add("3.txt", "3"); });
         Put16(zip, zip.size() - kEndRecordSize + 8, 1);
         Put16(zip, zip.size() - kEndRecordSize + kEndEntryCount, 1);
         return zip;
       },
       {}, 2, 2, {"1 file written, 0 folders made", "is damaged or incomplete"}, {{"1.txt", "1"}}},
      {"a central record that is no central header",
       [] { return Built([](ZipBuilder& z) { z.Add("1.txt", "1"); z.Add("2.txt", "2"); }); },
       [](std::string& package) {
         size_t directory = Le32(package, package.size() - kEndRecordSize + kEndDirectoryOffset);
         package[directory + kCentralHeaderSize + 5 + 2] ^= 0x40;   // the second record's signature
       },
       2, 2, {"1 file written, 0 folders made", "is damaged or incomplete"}, {{"1.txt", "1"}}},
      {"64 central records over one 4 MiB entry",
       [] { return OverlapBomb(64, 4 << 20); },
       {}, 1, 1, {"1 file written, 0 folders made, 0 kept, 0 passed over, 63 failed", "its data overlaps another entry's"},
       {{"f00", std::string(4 << 20, '\0')}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("dest")) + " && mkdir " + Quote(Path("dest"))), 0);
    PackBytes(row.zip());
    if (row.patch) {
      std::string package = ReadFile(Path("pkg.exe"));
      row.patch(package);
      WriteFile(Path("pkg.exe"), package);
    }
    std::string before = OutsideDest(), output;
    EXPECT_EQ(Ksfx("extract -d dest pkg.exe", &output), row.extractCode) << output;
    for (const char* text : row.says) EXPECT_NE(output.find(text), std::string::npos) << output;
    EXPECT_EQ(Ksfx("test pkg.exe", &output), row.testCode) << output;
    EXPECT_EQ(OutsideDest(), before);

    std::string listing;
    Shell("cd " + Quote(Path("dest")) + " && find . -mindepth 1 | sort", &listing);
    std::string expected;
    for (const auto& file : row.files) expected += "./" + file.first + "\n";
    EXPECT_EQ(listing, expected);
    for (const auto& file : row.files) {
      struct stat st;
      if (lstat(Path("dest/" + file.first).c_str(), &st) != 0) {
        ADD_FAILURE() << file.first << " is missing";
        continue;
      }
      if (file.second == "/") {
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << file.first;
        EXPECT_TRUE(st.st_mode & S_IWUSR) << file.first << " was made read-only";
      } else {
        EXPECT_TRUE(S_ISREG(st.st_mode)) << file.first;
        if (S_ISREG(st.st_mode)) {
          EXPECT_EQ(ReadFile(Path("dest/" + file.first)), file.second) << file.first;
        }
      }
    }
    struct stat st;
    ASSERT_EQ(stat(Path("dest").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "the destination itself was made read-only";
  }
}

TEST_F(HostileTest, ACutPackageOrAFlippedEndSignatureIsDamagedNotEmpty) {
  std::string zip = Built([](ZipBuilder& z) { z.Add("a.txt", "aaaa"); z.Add("b.txt", "bbbb"); });
  PackBytes(zip);
  const std::string whole = ReadFile(Path("pkg.exe"));
  // The ZIP end record is 22 bytes here. Cutting 30 removes it and 8 bytes of the directory;
  // cutting 5 leaves only 17 bytes of it. With the flipped signature, no case has a whole end
  // record, so all expect the same message.
  struct Case {
    const char* what;
    std::string package;
  } cases[] = {
      {"cut in the central directory", whole.substr(0, whole.size() - 30)},
      {"cut in the end record", whole.substr(0, whole.size() - 5)},
      {"one bit of the end signature flipped",
       [&] {
         std::string p = whole;
         // Index 2 is the third signature byte, which changes from 0x05 to 0x04 while the package
         // keeps its length.
         p[p.size() - kEndRecordSize + 2] ^= 0x01;
         return p;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("pkg.exe"), c.package);
    std::string output;
    EXPECT_EQ(Ksfx("extract -d dest pkg.exe", &output), 2) << output;
    EXPECT_NE(output.find("is damaged or incomplete: it has no end of central directory record"), std::string::npos)
        << output;
    EXPECT_EQ(Ksfx("test pkg.exe", &output), 2) << output;
    EXPECT_EQ(output.find("entries OK"), std::string::npos) << output;
    EXPECT_EQ(Ksfx("info pkg.exe", &output), 2) << output;
    EXPECT_NE(output.find("damaged"), std::string::npos) << output;
    EXPECT_EQ(Ksfx("info --json pkg.exe", &output), 2) << output;
    EXPECT_NE(output.find("\"damaged\": true"), std::string::npos) << output;
  }
  // dest is not emptied between the cases, so one look at the end catches a file written by any of
  // them.
  std::string listing;
  Shell("ls -A " + Quote(Path("dest")), &listing);
  EXPECT_EQ(listing, "");
}

// What stands in the destination before the run must never be written
// through or opened: links, and special files that would block.
TEST_F(HostileTest, LinksAndSpecialFilesInTheDestinationAreNeverWrittenThrough) {
  PackBytes(Built([](ZipBuilder& z) { z.Add("a.txt", "new a"); z.Add("sub/x.txt", "new x"); }));
  struct Case {
    const char* what;
    const char* arrange;   // shell commands run in the scratch folder
    const char* overwrite;
    const char* says;
  } cases[] = {
      {"a dangling link named like an entry", "ln -s ../outside/target.txt dest/a.txt", "", "failed: a.txt (a link"},
      {"the same with --overwrite none", "ln -s ../outside/target.txt dest/a.txt", "--overwrite none",
       "failed: a.txt (a link"},
      {"a link to a file outside", "echo old > outside/target.txt && ln -s ../outside/target.txt dest/a.txt", "",
       "failed: a.txt (a link"},
      {"a linked folder", "mkdir outside/folder && ln -s ../outside/folder dest/sub", "",
       "failed: sub/x.txt (a link"},
      {"a FIFO named like an entry, with --overwrite none", "mkfifo dest/a.txt", "--overwrite none",
       "failed: a.txt (a link or a special file"},
      {"a FIFO named like an entry", "mkfifo dest/a.txt", "", "failed: a.txt (a link or a special file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Link targets are resolved from dest, so ../outside is the sibling folder. The package lies
    // beside both folders and survives the rm, which is why packing once is enough.
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && rm -rf dest outside && mkdir dest outside && " + c.arrange), 0);
    // Writing through the dangling link would create outside/target.txt, and through the linked
    // folder outside/folder/x.txt; either would show as a new path.
    std::string before = OutsideDest(), output;
    // The outcome is a failed entry and exit code 1 even with --overwrite none: a link or FIFO is
    // not counted as a file that was kept.
    EXPECT_EQ(Ksfx(std::string("extract -d dest ") + c.overwrite + " pkg.exe", &output), 1) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(OutsideDest(), before);
    // The entry the link does not touch is written all the same.
    if (std::string(c.arrange).find("dest/sub") == std::string::npos)
      EXPECT_EQ(ReadFile(Path("dest/sub/x.txt")), "new x");
    else
      EXPECT_EQ(ReadFile(Path("dest/a.txt")), "new a");
  }
}

TEST_F(HostileTest, AFifoNamedLikeAVolumeBesideASetDoesNotHoldTheRun) {
  // Stored without compression (-0), the 120000 bytes cannot fit into 70000, so the set needs a
  // second volume.
  ASSERT_EQ(Shell("head -c 120000 /dev/urandom > " + Quote(Path("big.bin")) + " && cd " + Quote(dir) +
                  " && zip -q -0 in.zip big.bin"),
            0);
  PackVolumesOrFail(Path("in.zip"), Path("pkg.exe"), 70000);
  ASSERT_TRUE(Exists(Path("pkg-2.exe")));
  // The real second volume is moved aside and a FIFO takes its name. Opening a FIFO to read waits
  // for a writer that never comes, which the deadline in Ksfx would report as 124; the run must
  // instead treat the part as missing and exit with 4.
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && mv pkg-2.exe elsewhere.bin && mkfifo pkg-2.exe"), 0);
  std::string output;
  EXPECT_EQ(Ksfx("extract -d dest pkg.exe", &output), 4) << output;
  EXPECT_NE(output.find("part 2 of the archive is missing"), std::string::npos) << output;
}

}  // namespace
