// Entries of 2 to 4 GiB, legal without ZIP64, and past 4 GiB with their
// sizes wrapped: DEFLATE streams of a repeating pattern built here, a few
// tens of MB each.
#include <zlib.h>

#include "support/faults.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/zip_builder.h"

namespace {

// Fixed-Huffman bits, least significant first, as DEFLATE packs them.
struct BitWriter {
  std::string bytes;
  uint32_t buffer = 0;
  int count = 0;
  void Put(uint32_t value, int bits) {
    buffer |= value << count;
    count += bits;
    while (count >= 8) {
      bytes += (char)(buffer & 0xFF);
      buffer >>= 8;
      count -= 8;
    }
  }
  // A Huffman code goes out from its top bit down.
  void Code(uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; i--) Put(code >> i & 1, 1);
  }
  std::string Finish() {
    if (count) Put(0, 8 - count);
    return bytes;
  }
};

// The repeating 258 bytes of the test entries: 1, 2, ..., 255, 1, 2, 3. No
// zeros, so that window bytes wrongly cleared show in the CRC-32.
std::string Period() {
  std::string period;
  for (int i = 0; i < 258; i++) period += (char)(i % 255 + 1);
  return period;
}

// One fixed block of 258 + 258 * matches bytes of Period(): 258 literals,
// then matches of 258 bytes from 258 back (length code 285; distance code
// 16 with extra bits 1), which decoders copy in wide pieces.
std::string PeriodStream(uint64_t matches) {
  BitWriter w;
  w.Put(1, 1);   // final block
  w.Put(1, 2);   // fixed codes
  for (unsigned char c : Period()) {
    if (c < 144)
      w.Code(0x30 + c, 8);
    else
      w.Code(0x190 + (c - 144), 9);
  }
  for (uint64_t i = 0; i < matches; i++) {
    w.Code(0xC5, 8);   // length 258
    w.Code(16, 5);     // distances 257..384
    w.Put(1, 7);       // 258
  }
  w.Code(0, 7);   // end of block
  return w.Finish();
}

// The CRC-32 of n bytes of Period() repeated, n a multiple of 258.
uint32_t PeriodCrc(uint64_t n) {
  std::string block;
  for (int i = 0; i < 4096; i++) block += Period();
  uLong crc = crc32(0, Z_NULL, 0);
  for (; n > 0; n -= std::min<uint64_t>(n, block.size()))
    crc = crc32(crc, (const Bytef*)block.data(), (uInt)std::min<uint64_t>(n, block.size()));
  return (uint32_t)crc;
}

class LargeEntryTest : public EngineTest {
 protected:
  // Packs one deflated entry of 258 + 258 * matches bytes as pkg.exe.
  uint64_t PackPeriods(uint64_t matches) {
    uint64_t size = 258 + 258 * matches;
    ZipBuilder zip;
    BuiltEntry& e = zip.Add("periods.bin", PeriodStream(matches));
    e.method = 8;
    e.crc32 = PeriodCrc(size);
    e.uncompressedSize = (uint32_t)size;   // wraps past 4 GiB, as such archives store it
    WriteFile(Path("in.zip"), zip.Build());
    PackOrFail(Path("in.zip"), Path("pkg.exe"));
    return size;
  }
};

TEST_F(LargeEntryTest, AnEntryOf2Point5GiBIsWrittenWhole) {
  uint64_t size = PackPeriods(10400000);   // 2,683,200,258 bytes
  ASSERT_GT(size, 0x80000000ull);
  faults.discardWrites = true;
  faults.countWrites = true;
  RunExtraction(Path("pkg.exe"), Path("out"));
  EXPECT_EQ(ui.outcomes, std::vector<int>{0});
  EXPECT_EQ(ui.calls.back(), "ReportDone 1");
  EXPECT_EQ((uint64_t)faults.writesCounted, size);
}

TEST_F(LargeEntryTest, AnEntryPast4GiBWithItsSizesWrappedTestsGood) {
  uint64_t size = PackPeriods(16700000);   // 4,308,600,258 bytes
  ASSERT_GT(size, 0x100000000ull);
  std::string output;
  EXPECT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " test pkg.exe < /dev/null", &output), 0) << output;
  EXPECT_NE(output.find("1 entry OK"), std::string::npos) << output;
}

}  // namespace
