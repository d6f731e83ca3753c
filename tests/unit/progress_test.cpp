// Progress and stopping during a stored entry's copy: the engine reports
// each piece to its front end and honours a stop made there; ksfx on a
// terminal moves its bar through a large stored file, answers Ctrl-C during
// it, and fits the bar to the terminal's width, cutting names by characters.
#include <cstring>
#include <numeric>
#include <sys/stat.h>

#include "core/packer.h"
#include "frontend/exit_codes.h"
#include "frontend/services.h"
#include "support/faults.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"

namespace {

// Characters of UTF-8 text (bytes that do not continue a sequence).
int Characters(const std::string& text) {
  int count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The progress bars that a terminal run drew, in order: the pieces of the
// output that follow an erase ("\033[K") and begin with '['.
std::vector<std::string> Bars(const std::string& output) {
  std::vector<std::string> bars;
  for (size_t at = output.find("\033[K"); at != std::string::npos; at = output.find("\033[K", at + 1)) {
    size_t start = at + 3, end = output.find_first_of("\033\n", start);
    std::string piece = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty() && piece[0] == '[') bars.push_back(piece);
  }
  return bars;
}

// The percentage a bar shows ("[##   ]  12.5% name" gives 12.5), or -1.
double Percent(const std::string& bar) {
  size_t close = bar.find("] ");
  return close == std::string::npos ? -1 : std::atof(bar.c_str() + close + 2);
}

class StoredCopyTest : public EngineTest {};

TEST_F(StoredCopyTest, EachPieceIsReportedAndAStopThereEndsTheCopyAndRemovesTheFile) {
  const size_t kSize = 150000;
  WriteFile(Path("big.bin"), TestContent(kSize, 3, false));
  ASSERT_EQ(Shell("mkdir " + Quote(Path("set"))), 0);
  struct Case {
    const char* what;
    const char* zipOptions;
    uint64_t volumeSize;   // 0: a single-volume package
    bool verifyOnly;       // ksfx test: decoded and checked, no file written
  } cases[] = {
      {"stored", "-0", 0, false},
      {"stored and encrypted", "-0 -e -P pw", 0, false},
      {"stored over three volumes", "-0", 100000, false},
      {"stored, checked only", "-0", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && rm -f a.zip && zip -q " + c.zipOptions + " a.zip big.bin"), 0);
    PackVolumesOrFail(Path("a.zip"), Path("set/pkg.exe"), c.volumeSize);
    if (c.volumeSize) {
      ASSERT_TRUE(Exists(Path("set/pkg-3.exe")));
    }
    auto extract = [&](const std::string& out) {
      ResetRun();
      run.verifyOnly = c.verifyOnly;
      std::strcpy(run.password, "pw");
      RunExtraction(Path("set/pkg.exe"), Path(out));
    };

    // A whole run reports every byte of the file, in pieces of the input buffer.
    ui.Reset();
    extract("whole");
    EXPECT_EQ(std::accumulate(ui.storedPieces.begin(), ui.storedPieces.end(), (size_t)0), kSize);
    for (int piece : ui.storedPieces) EXPECT_LE(piece, kInputBufferSize);
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_EQ(ui.calls.back(), "ReportDone 1");
    if (!c.verifyOnly) {
      EXPECT_EQ(ReadFile(Path("whole/big.bin")), ReadFile(Path("big.bin")));
    }
    const int pieces = (int)ui.storedPieces.size();
    ASSERT_GT(pieces, 2);

    // A stop at the first, a middle and the last piece: nothing is read or
    // written after it, no file stays, nothing is left open.
    for (int at : {1, pieces / 2, pieces}) {
      SCOPED_TRACE("stop at piece " + std::to_string(at) + " of " + std::to_string(pieces));
      ui.Reset();
      faults.Reset();
      ui.onStoredPiece = [at](int piece) {
        if (piece != at) return;
        run.abortFlag = 1;
        faults.countWrites = true;
      };
      std::string out = "stop" + std::to_string(at);
      extract(out);
      EXPECT_EQ(run.abortFlag, 1);
      EXPECT_EQ((int)ui.storedPieces.size(), at);
      EXPECT_EQ(faults.writesCounted, 0);
      EXPECT_EQ(faults.openHandles, 0);
      EXPECT_FALSE(Exists(Path(out + "/big.bin")));
      EXPECT_TRUE(ui.CallsStartingWith("ReportDone 1").empty());
    }
  }
}

// Stored data leaves in runs of 128 KiB, one write each and only the last
// one shorter, whatever the input buffer's pieces; the front end still
// hears of every piece. A disk that fills in the middle of a run fails the
// entry, and no part of the file stays.
TEST_F(StoredCopyTest, StoredDataIsWrittenInRunsOf128KiB) {
  const int kRun = 131072;
  struct Case {
    const char* what;
    int size;
    const char* zipOptions;
    long long writeBudget;    // -1: the disk has room
    std::vector<int> writes;  // the byte counts of the entry's writes
  } cases[] = {
      {"one byte short of a run", kRun - 1, "-0", -1, {kRun - 1}},
      {"ending on a run's end", kRun, "-0", -1, {kRun}},
      {"one byte past a run", kRun + 1, "-0", -1, {kRun, 1}},
      {"three runs and a piece, encrypted", 3 * kRun + 5000, "-0 -e -P pw", -1, {kRun, kRun, kRun, 5000}},
      {"the disk fills in the middle of the second run", 3 * kRun, "-0", kRun + 1000, {kRun, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("data.bin"), TestContent((size_t)c.size, 7, false));
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && rm -rf a.zip out && zip -q " + c.zipOptions + " a.zip data.bin"), 0);
    PackOrFail(Path("a.zip"), Path("pkg.exe"));
    ResetRun();
    ui.Reset();
    faults.Reset();
    ui.answers = {"no"};   // the retry question after a failed write
    std::strcpy(run.password, "pw");
    faults.writeBudget = c.writeBudget;
    RunExtraction(Path("pkg.exe"), Path("out"));
    EXPECT_EQ(faults.writeSizes, c.writes);
    EXPECT_EQ(std::accumulate(ui.storedPieces.begin(), ui.storedPieces.end(), 0),
              std::accumulate(c.writes.begin(), c.writes.end(), 0) - (c.writeBudget < 0 ? 0 : c.writes.back()));
    for (int piece : ui.storedPieces) EXPECT_LE(piece, kInputBufferSize);
    EXPECT_EQ(faults.openHandles, 0);
    if (c.writeBudget < 0) {
      EXPECT_EQ(ui.outcomes, std::vector<int>{kEntryWritten});
      EXPECT_EQ(ReadFile(Path("out/data.bin")), ReadFile(Path("data.bin")));
    } else {
      EXPECT_EQ(ui.outcomes, std::vector<int>{kEntryNotWritten});
      EXPECT_FALSE(Exists(Path("out/data.bin")));
    }
  }
}

// ksfx itself on a pseudo-terminal (tests/support/drive_tty.py).
class TerminalProgressTest : public EngineTest {
 protected:
  // Runs ksfx with arguments in the scratch folder on a terminal of the
  // given width (0: the terminal does not tell), typing each reply when the
  // text before it shows; the exit code, with everything shown in *output.
  int OnTerminal(int columns, const std::vector<std::string>& dialogue, const std::string& arguments,
                 std::string* output) {
    std::string command = "cd " + Quote(dir) + " && python3 " + Quote(KSFX_SOURCE "/tests/support/drive_tty.py");
    if (columns) command += " --columns " + std::to_string(columns);
    for (const std::string& step : dialogue) command += " " + Quote(step);
    command += " -- " + Quote(KSFX_TOOL) + " " + arguments;
    Shell(command, output);
    size_t at = output->rfind("exit ");
    return at == std::string::npos ? -1 : std::atoi(output->c_str() + at + 5);
  }
  void Pack(const std::string& archive, const std::string& package) {
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " pack --stub " + Quote(KSFX_STUB) + " -o " +
                    Quote(package) + " " + Quote(archive)),
              0);
  }
};

// 600 MB stored take seconds to copy: long enough to see the bar move and to
// stop the run in the middle of the file.
TEST_F(TerminalProgressTest, ALargeStoredFileMovesTheBarAndCtrlCIsAnsweredDuringIt) {
  const long long kSize = 600000000;
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 -c \"import zipfile\n"
                  "with zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_STORED) as z:\n"
                  "    with z.open('big.bin', 'w', force_zip64=False) as f:\n"
                  "        block = bytes(range(256)) * 4096\n"
                  "        for i in range(" + std::to_string(kSize) + " // len(block)): f.write(block)\n"
                  "        f.write(block[:" + std::to_string(kSize) + " % len(block)])\""),
            0);
  Pack("big.zip", "big.exe");
  ASSERT_EQ(std::remove(Path("big.zip").c_str()), 0);   // the disk holds the package and one copy
  struct Case {
    const char* what;
    std::vector<std::string> dialogue;   // "[#": the bar shows 5 % or more
    int code;
    bool written;
  } cases[] = {
      {"Ctrl-C, then y: stopped", {"[#", "^C", "Stop the extraction?", "y\\n"}, kExitStopped, false},
      {"Ctrl-C twice: stopped", {"[#", "^C", "Stop the extraction?", "^C"}, kExitStopped, false},
      {"Ctrl-C, then n: goes on to the end", {"[#", "^C", "Stop the extraction?", "n\\n"}, kExitOk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_EQ(OnTerminal(0, c.dialogue, "extract -d out big.exe", &output), c.code) << output.substr(0, 2000);
    // The question came while the file was still being copied, its bar
    // short of the end and past the start.
    size_t asked = output.find("Stop the extraction?");
    ASSERT_NE(asked, std::string::npos) << output.substr(0, 2000);
    std::vector<std::string> before = Bars(output.substr(0, asked));
    ASSERT_FALSE(before.empty());
    EXPECT_GT(Percent(before.back()), 0.0) << before.back();
    EXPECT_LT(Percent(before.back()), 100.0) << before.back();
    // A stopped run leaves no part of the file; one that went on, all of it.
    struct stat st;
    bool there = stat(Path("out/big.bin").c_str(), &st) == 0;
    EXPECT_EQ(there, c.written);
    if (there) {
      EXPECT_EQ(st.st_size, kSize);
    }
    std::remove(Path("out/big.bin").c_str());
  }
}

TEST_F(TerminalProgressTest, TheBarFitsTheTerminalAndCutsNamesByCharacters) {
  // 2-, 3- and 4-byte characters: a cut by bytes splits one of them.
  std::string name;
  for (int i = 0; i < 20; i++) name += "\xC3\xBC\xE5\x90\x8D\xF0\x9D\x84\x9E";   // ü名𝄞
  name += ".txt";
  WriteFile(Path(name), "a file of a long name\n");
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && zip -q a.zip " + Quote(name)), 0);
  Pack("a.zip", "pkg.exe");
  struct Case {
    const char* what;
    int columns;   // 0: the terminal does not tell, 80 are taken
    int room;      // characters a line may hold: short of the last column
  } cases[] = {
      {"width unknown", 0, 79}, {"narrow", 30, 29}, {"medium", 50, 49}, {"wide", 120, 119},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output, out = "out" + std::to_string(c.columns);
    ASSERT_EQ(OnTerminal(c.columns, {}, "extract -d " + out + " pkg.exe", &output), kExitOk) << output;
    std::vector<std::string> bars = Bars(output);
    ASSERT_FALSE(bars.empty()) << output;
    for (const std::string& bar : bars) {
      SCOPED_TRACE(bar);
      EXPECT_EQ(bar.find("\xEF\xBF\xBD"), std::string::npos);   // U+FFFD: a sequence was split
      EXPECT_LE(Characters(bar), c.room);
      // The name, whole or as "..." and its end, follows the percentage.
      size_t percent = bar.find("% ");
      if (percent == std::string::npos) continue;
      std::string shown = bar.substr(percent + 2);
      if (shown == name) continue;
      ASSERT_EQ(shown.compare(0, 3, "..."), 0);
      std::string end = shown.substr(3);
      EXPECT_EQ(name.compare(name.size() - end.size(), end.size(), end), 0);
      EXPECT_EQ(Characters(bar), c.room);   // a cut name takes all the room there is
    }
    // Where the whole name fits it is shown whole.
    if (c.room >= Characters("[" + std::string(20, ' ') + "] 100.0% " + name)) {
      EXPECT_NE(bars.back().find("% " + name), std::string::npos) << bars.back();
    }
  }
}

}  // namespace
