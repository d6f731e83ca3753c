// ZIP64 packages: the ZIP64 end record and its locator, the ZIP64 extra
// field of central and local headers, offsets and sizes past 2 and 4 GiB,
// and the damage a ZIP64 record can carry. Packages are written here byte
// by byte (real producers never write most of these combinations), the
// large ones as sparse files.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "package/zip_format.h"
#include "platform/platform.h"
#include "support/faults.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/seven_zip.h"

namespace {

const uint64_t kGiB = 1ull << 30;
// The front every package here has: the stub, both flags clear, four empty
// strings.
const uint64_t kFrontSize = 65536 + 2 + 4;

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out += (char)(value >> 8 * i);
}

// How one entry's package is written.
struct Layout {
  uint8_t centralMarked = 0;  // kZip64* fields of the central record that defer to its ZIP64 field
  bool localZip64 = false;    // the local header's sizes defer to its ZIP64 field
  bool endZip64 = false;      // the end record defers to a ZIP64 end record, through a locator
  int64_t locatorShift = 0;   // added to the offset the locator gives
  int cutZip64Field = 0;      // bytes cut from the end of the central ZIP64 field
  bool dropZip64Field = false;  // the central record marks fields but has no ZIP64 field
  uint64_t base = kFrontSize;   // where the archive starts in the package
  uint64_t uncompressedSize = 0;  // 0: the data's size
  uint16_t method = 0;
  uint32_t crc = 0;             // 0: of the data
};

// The archive bytes of one entry "big.bin" holding data, its offsets
// counted from the package's start (layout.base).
std::string Zip64Archive(const std::string& data, const Layout& layout) {
  const std::string name = "big.bin";
  const uint64_t size = layout.uncompressedSize ? layout.uncompressedSize : data.size();
  const uint32_t crc =
      layout.crc ? layout.crc : (uint32_t)crc32(0, (const Bytef*)data.data(), (uInt)data.size());
  auto marked32 = [](bool marked, uint64_t value) { return marked ? 0xFFFFFFFFull : value; };

  std::string out;
  std::string localExtra;
  if (layout.localZip64) {
    Put(localExtra, kZip64ExtraTag, 2);
    Put(localExtra, 16, 2);
    Put(localExtra, size, 8);
    Put(localExtra, data.size(), 8);
  }
  Put(out, 0x04034B50, 4);
  Put(out, 45, 2);
  Put(out, 0, 2);
  Put(out, layout.method, 2);
  Put(out, 0x6000, 2);
  Put(out, 0x5A21, 2);
  Put(out, crc, 4);
  Put(out, marked32(layout.localZip64, data.size()), 4);
  Put(out, marked32(layout.localZip64, size), 4);
  Put(out, name.size(), 2);
  Put(out, localExtra.size(), 2);
  out += name + localExtra + data;

  const uint8_t m = layout.centralMarked;
  std::string body;
  if (m & kZip64Uncompressed) Put(body, size, 8);
  if (m & kZip64Compressed) Put(body, data.size(), 8);
  if (m & kZip64LocalOffset) Put(body, layout.base, 8);
  if (m & kZip64DiskStart) Put(body, 0, 4);
  body.resize(body.size() - (size_t)std::min<int>(layout.cutZip64Field, (int)body.size()));
  std::string centralExtra;
  if (m && !layout.dropZip64Field) {
    Put(centralExtra, kZip64ExtraTag, 2);
    Put(centralExtra, body.size(), 2);
    centralExtra += body;
  }
  const uint64_t directory = layout.base + out.size();
  std::string central;
  Put(central, 0x02014B50, 4);
  Put(central, 45, 2);
  Put(central, 45, 2);
  Put(central, 0, 2);
  Put(central, layout.method, 2);
  Put(central, 0x6000, 2);
  Put(central, 0x5A21, 2);
  Put(central, crc, 4);
  Put(central, marked32(m & kZip64Compressed, data.size()), 4);
  Put(central, marked32(m & kZip64Uncompressed, size), 4);
  Put(central, name.size(), 2);
  Put(central, centralExtra.size(), 2);
  Put(central, 0, 2);
  Put(central, (m & kZip64DiskStart) ? 0xFFFF : 0, 2);
  Put(central, 0, 2);
  Put(central, 0x20, 4);
  Put(central, marked32(m & kZip64LocalOffset, layout.base), 4);
  central += name + centralExtra;
  out += central;

  if (layout.endZip64) {
    const uint64_t record = layout.base + out.size();
    Put(out, 0x06064B50, 4);
    Put(out, 44, 8);
    Put(out, 45, 2);
    Put(out, 45, 2);
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, 1, 8);
    Put(out, 1, 8);
    Put(out, central.size(), 8);
    Put(out, directory, 8);
    Put(out, 0x07064B50, 4);
    Put(out, 0, 4);
    Put(out, record + layout.locatorShift, 8);
    Put(out, 1, 4);
  }
  Put(out, 0x06054B50, 4);
  Put(out, 0, 4);
  Put(out, layout.endZip64 ? 0xFFFF : 1, 2);
  Put(out, layout.endZip64 ? 0xFFFF : 1, 2);
  Put(out, layout.endZip64 ? 0xFFFFFFFF : central.size(), 4);
  Put(out, layout.endZip64 ? 0xFFFFFFFF : directory, 4);
  Put(out, 0, 2);
  return out;
}

class Zip64Test : public EngineTest {
 protected:
  // Writes the package: the front, then the archive at layout.base, the
  // bytes between them a hole of the file.
  void WritePackage(const std::string& data, const Layout& layout) {
    std::string front = ReadFile(KSFX_STUB) + std::string(6, '\0');
    ASSERT_EQ(front.size(), kFrontSize);
    std::string archive = Zip64Archive(data, layout);
    int fd = open(Path("pkg.exe").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, front.data(), front.size(), 0), (ssize_t)front.size());
    ASSERT_EQ(pwrite(fd, archive.data(), archive.size(), (off_t)layout.base), (ssize_t)archive.size());
    close(fd);
  }
};

TEST_F(Zip64Test, EachZip64LayoutExtractsTheEntryAndCountsItsSize) {
  const std::string data = TestContent(3000, 64, false);
  struct Case {
    const char* what;
    uint8_t central;
    bool local, end;
  } cases[] = {
      {"no field marked", 0, false, false},
      {"uncompressed size", kZip64Uncompressed, false, false},
      {"compressed size", kZip64Compressed, false, false},
      {"local offset", kZip64LocalOffset, false, false},
      {"both sizes", kZip64Uncompressed | kZip64Compressed, false, false},
      {"uncompressed size and offset", kZip64Uncompressed | kZip64LocalOffset, false, false},
      {"compressed size and offset", kZip64Compressed | kZip64LocalOffset, false, false},
      {"all three", kZip64Uncompressed | kZip64Compressed | kZip64LocalOffset, false, false},
      {"all three and the disk", kZip64Uncompressed | kZip64Compressed | kZip64LocalOffset | kZip64DiskStart,
       false, false},
      {"local ZIP64 field", kZip64Uncompressed | kZip64Compressed, true, false},
      {"ZIP64 end record and locator", 0, false, true},
      {"everything ZIP64", kZip64Uncompressed | kZip64Compressed | kZip64LocalOffset, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    Layout layout;
    layout.centralMarked = c.central;
    layout.localZip64 = c.local;
    layout.endZip64 = c.end;
    WritePackage(data, layout);
    OpenAsStub(Path("pkg.exe"));
    EXPECT_EQ(run.archiveDamaged, kDamageNone);
    EXPECT_EQ(run.entryCount, 1);
    EXPECT_EQ(run.totalSize, (i64)data.size());
    PlatformClose(run.archiveFile);
    run.archiveFile = -1;
    Shell("rm -rf " + Quote(Path("out")));
    RunExtraction(Path("pkg.exe"), Path("out"));
    EXPECT_EQ(ui.outcomes, std::vector<int>{0});
    EXPECT_EQ(ReadFile(Path("out/big.bin")), data);
  }
}

TEST_F(Zip64Test, DamagedZip64RecordsExtractNothingAndSaySo) {
  const std::string data = TestContent(500, 65, true);
  const uint8_t all = kZip64Uncompressed | kZip64Compressed | kZip64LocalOffset;
  struct Case {
    const char* what;
    Layout layout;
    i32 entries;          // the summary's count
  };
  std::vector<Case> cases;
  {
    Layout l;
    l.endZip64 = true;
    l.locatorShift = 8;
    cases.push_back({"a locator pointing past the ZIP64 end record", l, 0});
    l.locatorShift = -(int64_t)kFrontSize - 1000;
    cases.push_back({"a locator pointing before the file", l, 0});
  }
  // The summary needs only the uncompressed size, the first 8 bytes.
  for (int cut : {1, 4, 8, 16, 24}) {
    Layout l;
    l.centralMarked = all;
    l.cutZip64Field = cut;
    cases.push_back({"a ZIP64 field cut short", l, cut > 16 ? 0 : 1});
  }
  {
    Layout l;
    l.centralMarked = kZip64Uncompressed | kZip64DiskStart;
    l.cutZip64Field = 2;
    cases.push_back({"a ZIP64 field without the disk number", l, 1});
    l.centralMarked = kZip64LocalOffset;
    l.cutZip64Field = 0;
    l.dropZip64Field = true;
    cases.push_back({"a marked offset without a ZIP64 field", l, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    WritePackage(data, c.layout);
    OpenAsStub(Path("pkg.exe"));
    EXPECT_EQ(run.entryCount, c.entries);
    if (c.entries == 0) {
      EXPECT_EQ(run.archiveDamaged, kDamageDirectory);
    }
    PlatformClose(run.archiveFile);
    run.archiveFile = -1;
    Shell("rm -rf " + Quote(Path("out")));
    RunExtraction(Path("pkg.exe"), Path("out"));
    EXPECT_FALSE(Exists(Path("out/big.bin")));
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "ReportDone 1"), 0);
    // ksfx reads it the same way: damaged, and a failure, never a crash.
    std::string output;
    int status = Shell(Quote(KSFX_TOOL) + " test " + Quote(Path("pkg.exe")) + " < /dev/null", &output);
    EXPECT_NE(status, 0) << output;
    EXPECT_LT(status, 128) << output;
  }
}

// Fixed-Huffman DEFLATE of 258 * (matches + 1) bytes 1, 2, ..., 255, 1, 2,
// 3 repeated: 258 literals, then matches of 258 bytes from 258 back.
std::string PeriodStream(uint64_t matches, uint32_t* crc) {
  std::string bytes;
  uint32_t buffer = 0;
  int count = 0;
  auto put = [&](uint32_t value, int bits) {
    buffer |= value << count;
    count += bits;
    while (count >= 8) {
      bytes += (char)(buffer & 0xFF);
      buffer >>= 8;
      count -= 8;
    }
  };
  auto code = [&](uint32_t c, int bits) {
    for (int i = bits - 1; i >= 0; i--) put(c >> i & 1, 1);
  };
  std::string period;
  for (int i = 0; i < 258; i++) period += (char)(i % 255 + 1);
  put(1, 1);
  put(1, 2);
  for (unsigned char c : period) c < 144 ? code(0x30 + c, 8) : code(0x190 + (c - 144), 9);
  for (uint64_t i = 0; i < matches; i++) {
    code(0xC5, 8);
    code(16, 5);
    put(1, 7);
  }
  code(0, 7);
  if (count) put(0, 8 - count);
  std::string block;
  for (int i = 0; i < 4096; i++) block += period;
  uLong c = crc32(0, Z_NULL, 0);
  for (uint64_t n = 258 * (matches + 1); n > 0; n -= std::min<uint64_t>(n, block.size()))
    c = crc32(c, (const Bytef*)block.data(), (uInt)std::min<uint64_t>(n, block.size()));
  *crc = (uint32_t)c;
  return bytes;
}

TEST_F(Zip64Test, AnEntryOf4Point5GiBIsWrittenWholeAndCountedInFull) {
  const uint64_t matches = 18730000;   // 4,832,340,258 bytes
  const uint64_t size = 258 * (matches + 1);
  ASSERT_GT(size, 4 * kGiB + kGiB / 2);
  Layout layout;
  layout.method = 8;
  layout.centralMarked = kZip64Uncompressed;
  layout.localZip64 = true;
  layout.uncompressedSize = size;
  WritePackage(PeriodStream(matches, &layout.crc), layout);
  OpenAsStub(Path("pkg.exe"));
  EXPECT_EQ(run.totalSize, (i64)size);
  PlatformClose(run.archiveFile);
  run.archiveFile = -1;
  faults.discardWrites = true;
  faults.countWrites = true;
  RunExtraction(Path("pkg.exe"), Path("out"));
  EXPECT_EQ(ui.outcomes, std::vector<int>{0});
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
  EXPECT_EQ((uint64_t)faults.writesCounted, size);
  std::string output;
  EXPECT_EQ(Shell(Quote(KSFX_TOOL) + " info --json " + Quote(Path("pkg.exe")), &output), 0) << output;
  EXPECT_NE(output.find("\"totalSize\": " + std::to_string(size)), std::string::npos) << output;
}

// Packages whose archive lies past 2 GiB (32-bit offsets, read through
// 64-bit positions) and past 4 GiB (ZIP64 offsets), the bytes in front of
// it a hole: the stub, ksfx and Info-ZIP's unzip take the same entry (7-Zip
// gives up its search for an archive long before it).
TEST_F(Zip64Test, ArchivesPast2And4GiBIntoThePackageAreRead) {
  const std::string data = TestContent(70000, 66, false);
  struct Case {
    const char* what;
    uint64_t base;
    uint8_t central;
    bool end;
  } cases[] = {
      {"at 2.5 GiB", 2 * kGiB + kGiB / 2, 0, false},
      {"at 4.5 GiB", 4 * kGiB + kGiB / 2, kZip64LocalOffset, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    Layout layout;
    layout.base = c.base;
    layout.centralMarked = c.central;
    layout.endZip64 = c.end;
    WritePackage(data, layout);
    Shell("rm -rf " + Quote(Path("out")));
    RunExtraction(Path("pkg.exe"), Path("out"));
    EXPECT_EQ(ui.outcomes, std::vector<int>{0});
    EXPECT_EQ(ReadFile(Path("out/big.bin")), data);
    for (const std::string& check : {Quote(KSFX_TOOL) + " test", std::string("unzip -tq")}) {
      std::string output;
      EXPECT_EQ(Shell(check + " " + Quote(Path("pkg.exe")) + " < /dev/null", &output), 0) << check << output;
    }
    unlink(Path("pkg.exe").c_str());
  }
}

}  // namespace

// ZIP64 archives of real producers: packed as they are (their ZIP64 offsets
// moved like the others), and extracted to what Python's zipfile reads.
class Zip64ProducersTest : public EngineTest {
 protected:
  // Packs in.zip as pkg.exe, which must test good and extract to in.zip's
  // contents; the entries it lists.
  void PackAndCompare() {
    std::string output;
    ASSERT_EQ(Shell(Quote(KSFX_TOOL) + " pack --stub " + Quote(KSFX_STUB) + " -o " + Quote(Path("pkg.exe")) + " " +
                        Quote(Path("in.zip")), &output), 0) << output;
    EXPECT_EQ(Shell(Quote(KSFX_TOOL) + " test " + Quote(Path("pkg.exe")) + " < /dev/null", &output), 0) << output;
    Shell("rm -rf " + Quote(Path("out")));
    RunExtraction(Path("pkg.exe"), Path("out"));
    EXPECT_EQ(ui.calls.back(), "ReportDone 1");
    EXPECT_EQ(CompareWithZipfile(Path("in.zip"), Path("out")), "");
  }
};

TEST_F(Zip64ProducersTest, ZipFzPythonAnd7ZipArchivesPackAndExtract) {
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("payload/sub")) + " && cd " + Quote(Path("payload")) +
                  " && printf 'alpha\\n' > a.txt && head -c 200000 /dev/urandom > sub/b.bin"), 0);
  const std::string python = "python3 -c \"import zipfile, os\n";
  struct Case {
    const char* what;
    std::string make;   // run in payload/, makes ../in.zip
  } cases[] = {
      {"zip -fz", "zip -q -r -fz ../in.zip a.txt sub"},
      {"zip -fz to a pipe (data descriptors with 8-byte sizes)", "zip -q -r -fz - a.txt sub > ../in.zip"},
      {"Python's zipfile, ZIP64 forced",
       python + "with zipfile.ZipFile('../in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    for n in ['a.txt', 'sub/b.bin']:\n"
                "        with open(n, 'rb') as f, z.open(n, 'w', force_zip64=True) as o: o.write(f.read())\""},
      {"Python's zipfile, 70,000 entries",
       python + "with zipfile.ZipFile('../in.zip', 'w') as z:\n"
                "    [z.writestr('d%02d/f%05d.txt' % (i % 40, i), 'entry %d' % i) for i in range(70000)]\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ui.Reset();
    Shell("rm -f " + Quote(Path("in.zip")));
    ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && " + c.make), 0);
    PackAndCompare();
  }
}

// Folders of more than 65,535 files: 7-Zip's archive of them packs and
// extracts, and ksfx pack of the folder itself writes the ZIP64 end record
// that other readers take.
TEST_F(Zip64ProducersTest, MoreThan65535FilesFrom7ZipAndFromTheFolder) {
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("many")) + " && cd " + Quote(Path("many")) +
                  " && python3 -c \"import os\n"
                  "for i in range(66000):\n"
                  "    d = 'd%02d' % (i % 30); os.makedirs(d, exist_ok=True)\n"
                  "    open('%s/f%05d' % (d, i), 'w').write(str(i))\""),
            0);
  ASSERT_EQ(Shell("cd " + Quote(Path("many")) + " && " + SevenZip() + " a -tzip -bso0 -bsp0 ../in.zip ."), 0);
  PackAndCompare();

  ResetRun();
  ui.Reset();
  std::string output;
  ASSERT_EQ(Shell(Quote(KSFX_TOOL) + " pack --stub " + Quote(KSFX_STUB) + " -o " + Quote(Path("folder.exe")) + " " +
                      Quote(Path("many")), &output), 0) << output;
  for (const std::string& check : {std::string("unzip -tq"), SevenZip() + " t -bso0 -bsp0"})
    EXPECT_EQ(Shell(check + " " + Quote(Path("folder.exe")), &output), 0) << check << output;
  EXPECT_EQ(Shell(Quote(KSFX_TOOL) + " info --json " + Quote(Path("folder.exe")), &output), 0) << output;
  EXPECT_NE(output.find("\"entryCount\": 66030"), std::string::npos) << output;
}
