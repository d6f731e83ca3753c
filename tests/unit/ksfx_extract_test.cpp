// ksfx extract and ksfx test, run as the command line: exit codes,
// messages where no terminal can be asked, and the questions on a terminal.
#include <unistd.h>

#include "support/fixtures.h"

namespace {

class KsfxExtractTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("tree/sub"))), 0);
    WriteFile(Path("tree/a.txt"), TestContent(50000, 1, true));
    WriteFile(Path("tree/sub/b.bin"), TestContent(300000, 2, false));
  }
  // Zips the tree (zip options) and packs it as pkg.exe (pack options).
  // The wrong passwords that the tests give are refused by every entry's check.
  void MakePackage(const std::string& zipOptions, const std::string& packOptions = "") {
    ASSERT_TRUE(ZipRefusingWrongPasswords("cd " + Quote(Path("tree")) + " && zip -q -r " + zipOptions + " ../a.zip .",
                                          Path("a.zip"), {"wrong", "nope"}));
    ASSERT_EQ(Shell(Ksfx("pack --stub " + Quote(KSFX_STUB) + " " + packOptions + " -o " + Quote(Path("pkg.exe")) +
                         " " + Quote(Path("a.zip")))),
              0);
  }
  // A ksfx command line, run in the scratch folder with no terminal.
  std::string Ksfx(const std::string& arguments) const {
    return "cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + arguments + " < /dev/null";
  }
  // The same on a terminal, answering each expected text with a reply.
  int OnTerminal(const std::vector<std::string>& dialogue, const std::string& arguments, std::string* output) {
    std::string command = "cd " + Quote(dir) + " && python3 " + Quote(KSFX_SOURCE "/tests/support/drive_tty.py");
    for (const std::string& step : dialogue) command += " " + Quote(step);
    command += " -- " + Quote(KSFX_TOOL) + " " + arguments;
    Shell(command, output);
    size_t at = output->rfind("exit ");
    return at == std::string::npos ? -1 : std::atoi(output->c_str() + at + 5);
  }
};

TEST_F(KsfxExtractTest, ExitCodesAndMessagesWithoutATerminal) {
  MakePackage("-e -P pw", "--volume-size 120k");
  struct Case {
    const char* arguments;
    int code;
    const char* says;     // a text the output holds
  } cases[] = {
      {"extract -d out -p pw pkg.exe", 0, "2 files written, 1 folder made, 0 kept, 0 passed over, 0 failed"},
      {"extract -d out -p pw pkg.exe", 0, "2 files written"},   // replaced silently: the package does not ask
      // Kept as asked, as unzip -n keeps them: a success, and each named.
      {"extract -d out -p pw --overwrite none pkg.exe", 0, "0 files written, 1 folder made, 2 kept, 0 passed over, 0 failed\nkept: "},
      {"extract -d out -p pw --overwrite none pkg.exe", 0, "kept: a.txt\n"},
      // Asked with no terminal to answer: passed over.
      {"extract -d out -p pw --overwrite ask pkg.exe", 1, "2 existing files not replaced (--overwrite all replaces them)"},
      {"extract -d out -p pw --overwrite ask pkg.exe", 1, "passed over: a.txt (exists; not replaced)"},
      {"extract -d new/deeper -p pw pkg.exe", 0, "2 files written"},   // created when missing
      {"extract -d out2 pkg.exe", 4, "give its password with -p or KSFX_PASSWORD"},
      {"extract -d out2 -p wrong pkg.exe", 4, "the password does not open"},
      {"test -p pw pkg.exe", 0, "3 entries OK"},
      {"test pkg.exe", 4, "give its password"},
      {"extract missing.exe", 2, "cannot open missing.exe: No such file or directory"},
      {"extract a.zip", 2, "is not a package"},
      {"extract --overwrite sometimes pkg.exe", 3, "sometimes"},
      {"extract", 3, "package is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string output;
    EXPECT_EQ(Shell(Ksfx(c.arguments), &output), c.code) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
  EXPECT_EQ(ReadFile(Path("new/deeper/sub/b.bin")), ReadFile(Path("tree/sub/b.bin")));
  // The password can come from the environment, out of the process list.
  std::string output;
  EXPECT_EQ(Shell("cd " + Quote(dir) + " && KSFX_PASSWORD=pw " + Quote(KSFX_TOOL) + " test pkg.exe", &output), 0)
      << output;
}

// b.txt stands in the destination as a hard link to a.txt, and the package
// replaces a.txt, then b.txt. Where files can be removed, a.txt is made anew
// and b.txt is a file of its own. Where they cannot (a folder the user may
// not change, whose files are writable), a.txt is rewritten in place and
// b.txt is another name of the file the run wrote: passed over, never
// written through (as root, the run is another user's, whom the folder
// stops).
TEST_F(KsfxExtractTest, AHardLinkToAFileWrittenIsNotWrittenThrough) {
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && python3 -c \"import zipfile\n"
                  "with zipfile.ZipFile('ab.zip', 'w') as z:\n"
                  "    z.writestr('a.txt', 'archive a'); z.writestr('b.txt', 'archive b')\""),
            0);
  ASSERT_EQ(Shell(Ksfx("pack -q --stub " + Quote(KSFX_STUB) + " -o ab.exe ab.zip")), 0);
  const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  struct Case {
    const char* folderMode;
    int code;
    const char* says;
    const char* b;   // b.txt afterwards
  } cases[] = {
      {"777", 0, "2 files written, 0 folders made, 0 kept, 0 passed over, 0 failed", "archive b"},
      {"555", 1, "passed over: b.txt (Windows takes its name for a file written before it)", "archive a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folderMode);
    const std::string out = Path("out");
    ASSERT_EQ(Shell("chmod -R u+w " + Quote(dir) + " && rm -rf " + Quote(out) + " && mkdir " + Quote(out) +
                    " && echo old > " + Quote(out + "/a.txt") + " && ln " + Quote(out + "/a.txt") + " " +
                    Quote(out + "/b.txt") + " && chmod 666 " + Quote(out + "/a.txt") + " && chmod 755 " +
                    Quote(dir) + " && chmod " + c.folderMode + " " + Quote(out)),
              0);
    std::string output;
    EXPECT_EQ(Shell("cd " + Quote(dir) + " && " + as + Quote(KSFX_TOOL) + " extract --overwrite all -d out ab.exe",
                    &output),
              c.code)
        << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(ReadFile(out + "/a.txt"), "archive a");
    EXPECT_EQ(ReadFile(out + "/b.txt"), c.b);
  }
  Shell("chmod 755 " + Quote(Path("out")));
}

TEST_F(KsfxExtractTest, AMissingPartStopsTheRunAndTheLaunchCommandIsOnlyNamed) {
  MakePackage("-0", "--volume-size 100k --launch 'readme.txt'");
  ASSERT_EQ(Shell("rm " + Quote(Path("pkg-3.exe"))), 0);
  std::string output;
  EXPECT_EQ(Shell(Ksfx("extract -d out pkg.exe"), &output), 4);
  EXPECT_NE(output.find("part 3 of the archive is missing"), std::string::npos) << output;
  EXPECT_NE(output.find("launch command (not opened): readme.txt"), std::string::npos) << output;
}

TEST_F(KsfxExtractTest, TestFindsDamagedDataAndWritesNothing) {
  MakePackage("-0");
  // Damage a byte of b.bin's stored data, at the package's end side.
  std::string package = ReadFile(Path("pkg.exe"));
  size_t at = package.find("b.bin");
  ASSERT_NE(at, std::string::npos);
  package[at + 5 + 28 + 1000] ^= 0x55;
  WriteFile(Path("pkg.exe"), package);
  std::string output;
  EXPECT_EQ(Shell(Ksfx("test pkg.exe"), &output), 1);
  EXPECT_NE(output.find("failed: sub/b.bin (it does not decode to its CRC-32"), std::string::npos) << output;
  EXPECT_FALSE(Exists(Path("a.txt")));
  EXPECT_FALSE(Exists(Path("sub")));
}

TEST_F(KsfxExtractTest, OnATerminalTheQuestionsAreAsked) {
  MakePackage("-e -P pw", "--confirm-overwrite");
  std::string output;
  // A wrong password, then the right one; the typed text is not echoed.
  EXPECT_EQ(OnTerminal({"password: ", "nope\\n", "password: ", "pw\\n"}, "extract -d out pkg.exe", &output), 0)
      << output;
  EXPECT_EQ(output.find("nope"), std::string::npos) << output;
  EXPECT_NE(output.find("ksfx: incorrect password for "), std::string::npos) << output;
  // An empty answer gives up: the run stops.
  EXPECT_EQ(OnTerminal({"password: ", "\\n"}, "extract -d out-empty pkg.exe", &output), 4) << output;
  EXPECT_FALSE(Exists(Path("out-empty/a.txt")));
  // The package asks before replacing: Yes, then No, which keeps the file.
  EXPECT_EQ(OnTerminal({"Overwrite it?", "y\\n", "Overwrite it?", "n\\n"}, "extract -d out -p pw pkg.exe", &output),
            0)
      << output;
  EXPECT_NE(output.find("1 kept, 0 passed over"), std::string::npos) << output;
  EXPECT_NE(output.find("kept: "), std::string::npos) << output;
  // The progress bar is cleared before a question, never over it.
  EXPECT_EQ(output.find("[n]o: \033[K"), std::string::npos) << output;
  // Ctrl-C asks whether to stop; "n" goes on, "y" stops.
  EXPECT_EQ(OnTerminal({"Overwrite it?", "^C", "Stop the extraction?", "n\\n", "Overwrite it?", "y\\n"},
                       "extract -d out -p pw pkg.exe", &output),
            1)
      << output;
  EXPECT_EQ(OnTerminal({"Overwrite it?", "^C", "Stop the extraction?", "y\\n"}, "extract -d out -p pw pkg.exe",
                       &output),
            4)
      << output;
  // A second Ctrl-C stops without an answer.
  EXPECT_EQ(OnTerminal({"Overwrite it?", "^C", "Stop the extraction?", "^C"}, "extract -d out -p pw pkg.exe", &output),
            4)
      << output;
}

// ksfx test on a terminal asks for a password as extract does, and -q
// leaves out the line of a test that passed.
TEST_F(KsfxExtractTest, TestAsksForThePasswordOnATerminal) {
  MakePackage("-e -P pw");
  std::string output;
  EXPECT_EQ(OnTerminal({"password: ", "nope\\n", "password: ", "pw\\n"}, "test pkg.exe", &output), 0) << output;
  EXPECT_NE(output.find("ksfx: incorrect password for "), std::string::npos) << output;
  EXPECT_NE(output.find("3 entries OK"), std::string::npos) << output;
  EXPECT_EQ(output.find("nope"), std::string::npos) << output;
  EXPECT_EQ(OnTerminal({"password: ", "pw\\n"}, "test -q pkg.exe", &output), 0) << output;
  EXPECT_EQ(output.find("OK"), std::string::npos) << output;
  EXPECT_EQ(OnTerminal({"password: ", "\\n"}, "test pkg.exe", &output), 4) << output;
  EXPECT_FALSE(Exists(Path("a.txt")));
}

// The overwrite question's answers over a second extract into the same
// folder: None keeps this file and every later one unasked (spelt out or
// as its capital N), n keeps only this one.
TEST_F(KsfxExtractTest, TheOverwriteQuestionOffersNone) {
  MakePackage("", "--confirm-overwrite");
  struct Case {
    std::vector<std::string> dialogue;
    int questions;         // how often it asks
    int kept;              // of the two files
    const char* summary;
  } cases[] = {
      {{"[N]one:", "N\\n"}, 1, 2, "0 files written, 1 folder made, 2 kept, 0 passed over, 0 failed"},
      {{"[N]one:", "none\\n"}, 1, 2, "0 files written, 1 folder made, 2 kept, 0 passed over, 0 failed"},
      {{"[N]one:", "n\\n", "[N]one:", "y\\n"}, 2, 1,
       "1 file written, 1 folder made, 1 kept, 0 passed over, 0 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialogue[1]);
    std::string output;
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("out")) + " && " + Ksfx("extract -q -d out pkg.exe"), &output), 0) << output;
    WriteFile(Path("out/a.txt"), "mine");
    WriteFile(Path("out/sub/b.bin"), "mine too");
    EXPECT_EQ(OnTerminal(c.dialogue, "extract -d out pkg.exe", &output), 0) << output;
    size_t questions = 0;
    for (size_t at = output.find("Overwrite it?"); at != std::string::npos; at = output.find("Overwrite it?", at + 1))
      questions++;
    EXPECT_EQ(questions, (size_t)c.questions) << output;
    EXPECT_NE(output.find(c.summary), std::string::npos) << output;
    EXPECT_EQ((ReadFile(Path("out/a.txt")) == "mine") + (ReadFile(Path("out/sub/b.bin")) == "mine too"), c.kept);
  }
}

// A missing volume asked for on a terminal: the folder or file typed is
// taken from the folder ksfx runs in (not the package's), and a folder that
// is not there is said so and asked again; the parts after it are found
// beside the package again, unasked.
TEST_F(KsfxExtractTest, TheFolderTypedForAMissingVolumeIsSearched) {
  MakePackage("-0", "--volume-size 100k");
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && mkdir set elsewhere && mv pkg*.exe set/ && mv set/pkg-3.exe elsewhere/"), 0);
  struct Case {
    std::vector<std::string> dialogue;
    const char* says;   // besides the question
  } cases[] = {
      {{"(a folder or a file)", "elsewhere\\n"}, "2 files written"},
      {{"(a folder or a file)", "elsewhere/pkg-3.exe\\n"}, "2 files written"},
      {{"(a folder or a file)", "nowhere/pkg-3.exe\\n", "(a folder or a file)", "./elsewhere/\\n"},
       "ksfx: nowhere/pkg-3.exe: no such file or folder (or its path is too long)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialogue[1]);
    std::string output;
    Shell("rm -rf " + Quote(Path("out")));
    EXPECT_EQ(OnTerminal(c.dialogue, "extract -d out set/pkg.exe", &output), 0) << output;
    EXPECT_EQ(ReadFile(Path("out/sub/b.bin")), ReadFile(Path("tree/sub/b.bin")));
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace
