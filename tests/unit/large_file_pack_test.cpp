// ksfx pack of files larger than a piece (2 MiB): deflated in pieces on the
// threads and joined into one stream, which zlib and ksfx's own inflater
// decode to the file; the same bytes on any number of threads; memory
// bounded by the pieces, not by the file; and what it cannot hold refused
// with exit 2 and nothing written.
#include <string>
#include <vector>

#include "frontend/exit_codes.h"
#include "support/fixtures.h"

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
  ASSERT_EQ(Shell("mkdir " + Quote(Path("sparse")) + " " + Quote(Path("noise")) + " " + Quote(Path("huge")) +
                  " && truncate -s 3G " + Quote(Path("sparse/zeros.bin")) + " && truncate -s 4294967296 " +
                  Quote(Path("huge/edge.bin"))),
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

  // What memory cannot hold (stored bytes of 300 MB under a limit of
  // 200 MB) is an error, exit 2, with no package and no partial file.
  ASSERT_EQ(Shell("head -c 300M /dev/urandom > " + Quote(Path("noise/noise.bin"))), 0);
  PackRun starved = MeasurePack(dir, "pack -q -j 2 -o noise.exe noise", "ulimit -v 200000; ");
  EXPECT_EQ(starved.code, kExitBadInput);
  EXPECT_FALSE(Exists(Path("noise.exe")));
  EXPECT_FALSE(Exists(Path("noise.exe.ksfx-partial")));

  // A file of 4 GiB or more is refused by its name, as the scan finds it.
  std::string output;
  EXPECT_EQ(Ksfx("pack -q -o huge.exe huge", &output), kExitBadInput);
  EXPECT_EQ(output, "ksfx pack: edge.bin is 4 GiB or larger, more than ksfx pack takes from a folder (pack an archive of it "
                    "instead)\n");
  EXPECT_FALSE(Exists(Path("huge.exe")));
}

}  // namespace
