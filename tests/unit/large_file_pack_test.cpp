// ksfx pack of files larger than a piece (2 MiB): deflated in pieces on the
// threads and joined into one stream, which zlib and ksfx's own inflater
// decode to the file; the same bytes on any number of threads; memory
// bounded by the pieces, not by the file; and what it cannot hold refused
// with exit 2 and nothing written.
#include <string>
#include <vector>

#include "frontend/exit_codes.h"
#include "support/fixtures.h"
#include "support/seven_zip.h"

namespace {

class LargeFilePackTest : public EngineTest {
 protected:
  int Ksfx(const std::string& args, std::string* output = nullptr) {
    return Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " 2>&1", output);
  }
};

// Text that repeats at distances well past a piece's window, so that
// matches are found across piece boundaries by a library that may look
// there, and bytes that do not compress.
std::string LongText(size_t n) {
  std::string line, text;
  for (size_t i = 0; text.size() < n; i++) {
    line = "record " + std::to_string(i * 7919 % 100003) + ", field " + std::to_string(i % 977) + ";\n";
    text += line;
  }
  text.resize(n);
  return text;
}

// Numbers counting up, one a line: zlib's stream of the head is shorter
// than libdeflate's, and libdeflate's at level 10 far shorter still, so
// that the pieces mix levels.
std::string Counting(size_t n) {
  std::string text;
  for (size_t i = 0; text.size() < n; i++) text += std::to_string(i) + "\n";
  text.resize(n);
  return text;
}

// A log of lines that differ in a few digits: long repeats, which go to zlib.
std::string LogLines(size_t n) {
  std::string text;
  for (size_t i = 0; text.size() < n; i++)
    text += "2024-01-01 12:00:" + std::to_string(10 + i % 50) + " INFO request id=" + std::to_string(i) +
            " path=/api/v1/items status=200 ms=" + std::to_string(i % 97) + "\n";
  text.resize(n);
  return text;
}

TEST_F(LargeFilePackTest, PiecesJoinIntoOneStreamThatDecodesToTheFileOnAnyNumberOfThreads) {
  const size_t kPiece = 2u << 20;
  struct Case {
    const char* what;
    std::string content;
    const char* options;
    int method;   // the entry's: 0 stored, 8 deflated
  } cases[] = {
      {"text over four pieces, the last short", LongText(3 * kPiece + 123457), "", 8},
      {"text ending on a piece's end", LongText(2 * kPiece), "", 8},
      {"one byte past a piece", LongText(kPiece + 1), "", 8},
      {"structured text at level 1", LongText(2 * kPiece + 999), "--level 1", 8},
      {"numbers counting up: pieces at two levels", Counting(4 * kPiece + 4321), "", 8},
      {"a log of long repeats: zlib's pieces", LogLines(2 * kPiece + 77), "", 8},
      {"text at level 12", LongText(kPiece + 70000), "--level 12", 8},
      // Zopfli's piece ends inside a byte, and the next piece begins there.
      {"text with --best", LongText(kPiece + 1), "--best", 8},
      {"bytes that do not compress: stored", TestContent(2 * kPiece + 5, 9, false), "", 0},
      {"text at level 0: stored", LongText(kPiece + 3), "--level 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("in")) + " " + Quote(Path("out")) + " && mkdir " + Quote(Path("in"))), 0);
    WriteFile(Path("in/big.dat"), c.content);
    WriteFile(Path("in/small.txt"), "beside it\n");
    std::string output;
    ASSERT_EQ(Ksfx("pack -q -j 1 " + std::string(c.options) + " -o one.exe in", &output), 0) << output;
    ASSERT_EQ(Ksfx("pack -q -j 15 " + std::string(c.options) + " -o fifteen.exe in", &output), 0) << output;
    EXPECT_TRUE(ReadFile(Path("one.exe")) == ReadFile(Path("fifteen.exe")));
    // zlib decodes the entry's raw stream to the file, to its end.
    WriteFile(Path("check.py"),
              "import sys, zipfile, zlib\n"
              "z = zipfile.ZipFile('one.exe')\n"
              "i = z.getinfo('big.dat')\n"
              "f = open('one.exe', 'rb')\n"
              "f.seek(i.header_offset + 26)\n"
              "n, m = int.from_bytes(f.read(2), 'little'), int.from_bytes(f.read(2), 'little')\n"
              "f.seek(i.header_offset + 30 + n + m)\n"
              "raw = f.read(i.compress_size)\n"
              "if i.compress_type == 8:\n"
              "    d = zlib.decompressobj(-15)\n"
              "    raw = d.decompress(raw)\n"
              "    assert d.eof and not d.unused_data, 'the stream does not end where the entry does'\n"
              "assert raw == open('in/big.dat', 'rb').read(), 'zlib decodes other bytes'\n"
              "print(i.compress_type)\n");
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 check.py", &output), 0) << output;
    EXPECT_EQ(output, std::to_string(c.method) + "\n");
    // So does ksfx's own inflater, and the CRC-32 joined from the pieces' holds.
    ASSERT_EQ(Ksfx("extract -q -d out one.exe", &output), 0) << output;
    EXPECT_TRUE(ReadFile(Path("out/big.dat")) == c.content);
    EXPECT_EQ(Shell("unzip -tq " + Quote(Path("one.exe")), &output), 0) << output;
  }
}

// Files larger than a piece, encrypted as they are written: the cipher's
// header (the traditional one's check byte needs the whole file's CRC-32
// first) and AES's code around the joined stream, and around the stored
// bytes where the stream did not shrink the file; 7-Zip and ksfx take the
// password and get the files back.
TEST_F(LargeFilePackTest, PiecedFilesAreEncryptedWithEachCipher) {
  const size_t kPiece = 2u << 20;
  ASSERT_EQ(Shell("mkdir " + Quote(Path("in"))), 0);
  const std::string text = LongText(2 * kPiece + 4321), noise = TestContent(kPiece + 77, 5, false);
  WriteFile(Path("in/text.txt"), text);
  WriteFile(Path("in/noise.bin"), noise);
  for (const char* cipher : {"aes256", "aes128", "zipcrypto"}) {
    SCOPED_TRACE(cipher);
    std::string output;
    Shell("rm -rf " + Quote(Path("out")));
    ASSERT_EQ(Ksfx("pack -q -p secret --encryption " + std::string(cipher) + " -o enc.exe in", &output), 0) << output;
    EXPECT_EQ(Shell(SevenZip() + " t -psecret -bso0 -bsp0 " + Quote(Path("enc.exe")), &output), 0) << output;
    ASSERT_EQ(Ksfx("extract -q -p secret -d out enc.exe", &output), 0) << output;
    EXPECT_TRUE(ReadFile(Path("out/text.txt")) == text);
    EXPECT_TRUE(ReadFile(Path("out/noise.bin")) == noise);
  }
}

// Peak resident memory of ksfx pack in KiB, as the kernel counts it for a
// child (getrusage), and the pack's exit code.
struct PackRun {
  int code;
  long peakKiB;
};

PackRun MeasurePack(const std::string& dir, const std::string& args, const std::string& limit = "") {
  std::string output;
  std::string command = "cd " + Quote(dir) + " && python3 -c \"import resource, subprocess, sys\n"
                        "code = subprocess.run(sys.argv[1], shell=True).returncode\n"
                        "print(code, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\" " +
                        Quote(limit + Quote(KSFX_TOOL) + " " + args);
  Shell(command, &output);
  PackRun run = {-1, -1};
  size_t at = output.rfind('\n', output.size() - 2);
  std::sscanf(output.c_str() + (at == std::string::npos ? 0 : at + 1), "%d %ld", &run.code, &run.peakKiB);
  return run;
}

TEST_F(LargeFilePackTest, MemoryIsBoundedByThePiecesAndWhatCannotBeHeldIsRefused) {
  ASSERT_EQ(Shell("mkdir " + Quote(Path("sparse")) + " " + Quote(Path("noise")) + " && truncate -s 3G " +
                  Quote(Path("sparse/zeros.bin"))),
            0);
  // 3 GiB of zeros on four threads: a few tens of MiB (64 MiB a thread and
  // as much again at most), where a whole read would take 3 GiB or more.
  PackRun sparse = MeasurePack(dir, "pack -q -j 4 -o sparse.exe sparse");
  EXPECT_EQ(sparse.code, 0);
  EXPECT_GT(sparse.peakKiB, 0);
  EXPECT_LT(sparse.peakKiB, 5 * 64 * 1024);
  std::string listing;
  ASSERT_EQ(Shell("unzip -lq " + Quote(Path("sparse.exe")), &listing), 0) << listing;
  EXPECT_NE(listing.find("3221225472"), std::string::npos) << listing;

  // Stored bytes of 300 MB pack under a limit of 200 MB on two threads:
  // neither the file nor the archive is held whole.
  ASSERT_EQ(Shell("head -c 300M /dev/urandom > " + Quote(Path("noise/noise.bin"))), 0);
  PackRun held = MeasurePack(dir, "pack -q -j 2 -o noise.exe noise", "ulimit -v 200000; ");
  EXPECT_EQ(held.code, 0);
  std::string output;
  EXPECT_EQ(Shell("unzip -tq " + Quote(Path("noise.exe")), &output), 0) << output;

  // What memory cannot hold (a round of sixteen threads' stored pieces
  // under the same limit) is an error, exit 2, with no package, no partial
  // file and no archive left beside it.
  PackRun starved = MeasurePack(dir, "pack -q -j 16 -o starved.exe noise", "ulimit -v 200000; ");
  EXPECT_EQ(starved.code, kExitBadInput);
  for (const char* left : {"starved.exe", "starved.exe.ksfx-partial", "starved.exe.ksfx-archive"})
    EXPECT_FALSE(Exists(Path(left))) << left;
}

// A folder of 400 MB, most of which does not compress, and a ZIP archive
// of it (whole and into volumes): pack holds neither a file nor the
// archive whole, its peak memory well under what it packs.
TEST_F(LargeFilePackTest, PackOfAFolderAndOfAZipArchiveHoldsNeitherWhole) {
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("mixed/small")) + " && cd " + Quote(Path("mixed")) +
                  " && for i in 1 2 3 4 5 6; do head -c 60M /dev/urandom > noise$i.bin; done"
                  " && for i in $(seq 300); do head -c $((i * 97)) noise1.bin > small/f$i.bin; done"),
            0);
  WriteFile(Path("mixed/text.txt"), LongText(24u << 20));
  PackRun folder = MeasurePack(dir, "pack -q -j 4 -o folder.exe mixed");
  EXPECT_EQ(folder.code, 0);
  EXPECT_GT(folder.peakKiB, 0);
  EXPECT_LT(folder.peakKiB, 5 * 64 * 1024);
  std::string output;
  EXPECT_EQ(Shell("unzip -tq " + Quote(Path("folder.exe")), &output), 0) << output;

  ASSERT_EQ(Shell("cd " + Quote(Path("mixed")) + " && zip -q -r -0 ../mixed.zip ."), 0);
  struct Case {
    const char* what;
    const char* options;
  } cases[] = {
      {"one file", ""},
      {"volumes of 50 MiB", "--volume-size 50M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackRun zip = MeasurePack(dir, "pack -q " + std::string(c.options) + " -o zip.exe mixed.zip");
    EXPECT_EQ(zip.code, 0);
    EXPECT_GT(zip.peakKiB, 0);
    EXPECT_LT(zip.peakKiB, 64 * 1024);
    EXPECT_EQ(Ksfx("test -q zip.exe < /dev/null", &output), 0) << output;
  }
}

// Files of 4 GiB and more in a folder (sparse, with marks at their ends and
// across 4 GiB): ZIP64 fields only on them, both sizes in their local
// headers, none on the small file beside them; Info-ZIP's unzip, 7-Zip and
// ksfx test the package good, and unzip gives the files back byte for byte.
TEST_F(LargeFilePackTest, FilesOf4GiBAndMoreInAFolderPackWithZip64FieldsWhereTheyNeedThem) {
  const uint64_t kGiB = 1ull << 30;
  struct Case {
    const char* name;
    uint64_t size;
  } cases[] = {
      {"marker.bin", 4 * kGiB - 1},   // the marker value itself needs the ZIP64 field
      {"four.bin", 4 * kGiB},
      {"large.bin", 4 * kGiB + kGiB / 2 + 7},
  };
  ASSERT_EQ(Shell("mkdir " + Quote(Path("big")) + " && printf 'beside them\n' > " + Quote(Path("big/small.txt"))), 0);
  for (const Case& c : cases) {
    const std::string file = Quote(Path(std::string("big/") + c.name));
    auto mark = [&](const char* text, uint64_t at) {
      return " && printf " + std::string(text) + " | dd of=" + file + " bs=1 seek=" + std::to_string(at) +
             " conv=notrunc status=none";
    };
    ASSERT_EQ(Shell("truncate -s " + std::to_string(c.size) + " " + file + mark("head", 0) +
                    (c.size > 4 * kGiB + 8 ? mark("across", 4 * kGiB - 3) : "") + mark("tail", c.size - 4)),
              0);
  }
  std::string output;
  ASSERT_EQ(Ksfx("pack -q -j 8 --level 1 -o big.exe big", &output), 0) << output;
  WriteFile(Path("fields.py"),
            "import struct, sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "f = open(sys.argv[1], 'rb')\n"
            "for i in z.infolist():\n"
            "    f.seek(i.header_offset + 18)\n"
            "    compressed, size, n, m = struct.unpack('<IIHH', f.read(12))\n"
            "    f.seek(n, 1)\n"
            "    local = f.read(m)\n"
            "    print(i.filename, i.file_size, len(i.extra), compressed == size == 0xFFFFFFFF, local[:4].hex())\n");
  ASSERT_EQ(Shell("python3 " + Quote(Path("fields.py")) + " " + Quote(Path("big.exe")), &output), 0) << output;
  // Central: the uncompressed size alone (12 bytes); local: both (20).
  EXPECT_EQ(output,
            "four.bin 4294967296 12 True 01001000\n"
            "large.bin 4831838215 12 True 01001000\n"
            "marker.bin 4294967295 12 True 01001000\n"
            "small.txt 12 0 False \n");
  EXPECT_EQ(Shell("unzip -tq " + Quote(Path("big.exe")), &output), 0) << output;
  EXPECT_EQ(Shell(SevenZip() + " t -bso0 -bsp0 " + Quote(Path("big.exe")), &output), 0) << output;
  EXPECT_EQ(Ksfx("test big.exe < /dev/null", &output), 0) << output;
  for (const Case& c : cases)
    EXPECT_EQ(Shell("unzip -p " + Quote(Path("big.exe")) + " " + c.name + " | cmp - " +
                    Quote(Path(std::string("big/") + c.name)), &output), 0) << c.name << output;
}

// A continuation volume holds its entry's packed size in 32 bits: a stored
// entry of 4 GiB (in a sparse archive) cannot run on into the next volume,
// and pack says so by its name, exit 2, writing nothing.
TEST_F(LargeFilePackTest, AnEntryOf4GiBPackedIsRefusedWhereItWouldRunAcrossVolumes) {
  WriteFile(Path("sparse_zip.py"),
            "import struct, zlib\n"
            "size = 1 << 32\n"
            "crc, zeros = 0, bytes(1 << 26)\n"
            "for _ in range(size >> 26): crc = zlib.crc32(zeros, crc)\n"
            "name = b'huge.bin'\n"
            "f = open('huge.zip', 'wb')\n"
            "f.write(struct.pack('<IHHHHHIIIHH', 0x04034B50, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), 20))\n"
            "f.write(name + struct.pack('<HHQQ', 1, 16, size, size))\n"
            "f.seek(size, 1)\n"
            "start = f.tell()\n"
            "f.write(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 45, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,\n"
            "                    len(name), 20, 0, 0, 0, 0, 0))\n"
            "f.write(name + struct.pack('<HHQQ', 1, 16, size, size))\n"
            "end = f.tell()\n"
            "f.write(struct.pack('<IQHHIIQQQQ', 0x06064B50, 44, 45, 45, 0, 0, 1, 1, end - start, start))\n"
            "f.write(struct.pack('<IIQI', 0x07064B50, 0, end, 1))\n"
            "f.write(struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, end - start, 0xFFFFFFFF, 0))\n");
  std::string output;
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 sparse_zip.py && unzip -lq huge.zip", &output), 0) << output;
  EXPECT_EQ(Ksfx("pack -q --volume-size 100M -o set.exe huge.zip", &output), kExitBadInput);
  EXPECT_EQ(output,
            "ksfx pack: huge.bin is 4294967296 bytes packed, too large to run on from one volume into the next (a "
            "volume holds its entry's size in 32 bits): make one package file, or a --volume-size that holds it "
            "whole\n");
  std::string left;
  Shell("cd " + Quote(dir) + " && find . -name 'set*'", &left);
  EXPECT_EQ(left, "");
}

}  // namespace
