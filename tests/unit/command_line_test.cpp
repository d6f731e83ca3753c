// ksfx's command line as a whole, run as a user runs it: one set of exit
// codes for every command, each failure saying why, the help of each
// command with its argument types, groups and an example that works, and
// the README's table of exit codes as --help gives it.
#include <fstream>
#include <regex>
#include <sstream>

#include "support/fixtures.h"

namespace {

class CommandLineTest : public EngineTest {
 protected:
  // Runs ksfx with arguments in the scratch folder with no terminal; its
  // exit status, and in output what it printed on stdout and stderr.
  int Ksfx(const std::string& arguments, std::string* output) {
    return Shell("cd " + Quote(dir) + " && timeout 60 " + Quote(KSFX_TOOL) + " " + arguments + " < /dev/null",
                 output);
  }
};

// The lines of the top-level help's list of exit codes: "N  meaning".
std::vector<std::string> HelpExitCodes(const std::string& help) {
  std::vector<std::string> lines;
  std::istringstream in(help.substr(help.find("Exit codes")));
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, m, std::regex(R"(  (\d)  (.+))"))) lines.push_back(m[1].str() + " " + m[2].str());
  return lines;
}

TEST_F(CommandLineTest, EveryCommandExitsWithTheCodeOfWhatHappened) {
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("tree/sub")) + " " + Quote(Path("blocked")) + " " + Quote(Path("gap"))),
            0);
  WriteFile(Path("tree/a.txt"), TestContent(50000, 1, true));
  WriteFile(Path("tree/sub/b.bin"), TestContent(300000, 2, false));
  WriteFile(Path("text.zip"), "this is not an archive");
  WriteFile(Path("file.txt"), "a file, not a folder");
  WriteFile(Path("blocked/sub"), "a file where the entries' folder goes");
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -qr ../a.zip . && zip -qr0 ../stored.zip . && " +
                  "zip -qr -P pw ../enc.zip ."),
            0);
  std::string output;
  for (const char* pack : {"-o plain.exe a.zip", "-o stored.exe stored.zip", "-o pkg.exe enc.zip",
                           "--volume-size 120k -o set.exe a.zip"})
    ASSERT_EQ(Ksfx(std::string("pack ") + pack, &output), 0) << output;
  // A set whose third volume is missing; a package cut before its end
  // record; one whose stored b.bin has a byte changed.
  ASSERT_TRUE(Exists(Path("set-4.exe")));
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && cp set*.exe gap/ && rm gap/set-3.exe"), 0);
  const std::string plain = ReadFile(Path("plain.exe"));
  WriteFile(Path("cut.exe"), plain.substr(0, plain.size() - 30));
  std::string stored = ReadFile(Path("stored.exe"));
  size_t at = stored.find("sub/b.bin");
  ASSERT_NE(at, std::string::npos);
  stored[at + 100000] ^= 0x55;
  WriteFile(Path("bad.exe"), stored);

  struct Row {
    std::string arguments;
    int code;
    std::string says;   // a text the output holds; empty: it prints nothing
  } rows[] = {
      {"pack -q -o new.exe a.zip", 0, ""},
      {"pack -o new.exe a.zip", 0, "made new.exe: 3 entries, 350,000 bytes packed into "},   // the output is replaced
      {"pack -o x.exe text.zip", 2, "text.zip is not a ZIP archive"},
      {"pack -o x.exe nothing.zip", 2, "cannot open nothing.zip: No such file or directory"},
      {"pack -o file.txt/x.exe a.zip", 2, "cannot write file.txt/x.exe: Not a directory"},
      {"pack a.zip", 3, "--output is required"},
      {"pack --volume-size 12q -o x.exe a.zip", 3, "12q is not a size"},

      {"info plain.exe", 0, "Entries:           3\n"},
      {"info set.exe", 0, "Entries:           3\n"},
      {"info cut.exe", 2, "cut.exe is damaged or incomplete"},
      {"info a.zip", 2, "a.zip is not a package"},
      {"info missing.exe", 2, "cannot open missing.exe: No such file or directory"},
      {"info tree", 2, "tree is a folder, not a package"},
      {"info", 3, "package is required"},
      {"info gap/set.exe", 4, "part 3 of the archive is missing"},
      {"info set-2.exe", 2, "ksfx info: set-2.exe is volume 2 of a multi-volume set; start from its first volume, set.exe\n"},
      {"info gap/set-4.exe", 2, "gap/set-4.exe is volume 4 of a multi-volume set; start from its first volume, gap/set.exe\n"},

      {"list plain.exe", 0, "3 entries, "},
      {"list cut.exe", 2, "cut.exe is damaged or incomplete"},
      {"list file.txt", 2, "file.txt is not a package"},
      {"list --bogus plain.exe", 3, "--bogus"},
      {"list gap/set.exe", 4, "later entries are not listed"},
      {"list set-3.exe", 2, "set-3.exe is volume 3 of a multi-volume set; start from its first volume, set.exe"},

      {"extract -d out plain.exe", 0, "2 files written, 1 folder made, 0 kept, 0 passed over, 0 failed"},
      {"extract -d out --overwrite none plain.exe", 0, "0 files written, 1 folder made, 2 kept, 0 passed over, 0 failed"},
      {"extract -d out --overwrite none plain.exe", 0, "kept: a.txt\n"},
      {"extract -d out --overwrite ask plain.exe", 1, "passed over: a.txt (exists; not replaced)"},
      {"extract -d out --overwrite ask plain.exe", 1,
       "ksfx extract: 2 existing files not replaced (--overwrite all replaces them)\n"},
      {"extract -d blocked plain.exe", 1, "ksfx: cannot create " + Path("blocked/sub/b.bin") + ": Not a directory"},
      {"extract -d blocked plain.exe", 1, "failed: sub/b.bin (cannot create it: Not a directory)"},
      {"extract -d out-bad bad.exe", 1, "failed: sub/b.bin (it does not decode to its CRC-32"},
      {"extract -d out-cut cut.exe", 2, "cut.exe is damaged or incomplete"},
      {"extract -d out-zip a.zip", 2, "a.zip is not a package"},
      {"extract -d out-missing missing.exe", 2, "cannot open missing.exe: No such file or directory"},
      {"extract -d file.txt/out plain.exe", 3,
       "cannot create the folder " + Path("file.txt/out") + ": Not a directory"},
      {"extract --overwrite sometimes plain.exe", 3, "sometimes"},
      {"extract -d out-pw pkg.exe", 4, "give its password with -p or KSFX_PASSWORD"},
      {"extract -d out-gap gap/set.exe", 4,
       "ksfx: part 3 of the archive is missing: looked for " + Path("gap/set-3.exe") +
           ", or a file named set*.exe beside it that holds part 3\n"},
      {"extract -d out-gap set-2.exe", 2, "set-2.exe is volume 2 of a multi-volume set"},

      {"test plain.exe", 0, "3 entries OK"},
      {"test -q plain.exe", 0, ""},
      {"test -q bad.exe", 1, "failed: sub/b.bin (it does not decode to its CRC-32"},
      {"test -p pw pkg.exe", 0, "3 entries OK"},
      {"test bad.exe", 1, "failed: sub/b.bin (it does not decode to its CRC-32"},
      {"test cut.exe", 2, "cut.exe is damaged or incomplete"},
      {"test text.zip", 2, "text.zip is not a package"},
      {"test --bogus plain.exe", 3, "--bogus"},
      {"test pkg.exe", 4, "give its password"},
      {"test -p wrong pkg.exe", 4, "the password does not open"},
      {"test gap/set.exe", 4, "part 3 of the archive is missing"},

      {"version", 0, "ksfx " KSFX_PROJECT_VERSION "\n"},
      {"version extra", 3, "extra"},
      {"", 3, "Usage: ksfx"},
      {"frobnicate", 3, "ksfx: frobnicate is not a command\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    EXPECT_EQ(Ksfx(row.arguments, &output), row.code) << output;
    if (row.says.empty()) {
      EXPECT_EQ(output, "");
    } else {
      EXPECT_NE(output.find(row.says), std::string::npos) << output;
    }
  }
  // A second extract into the same folder names each existing file once.
  EXPECT_EQ(Ksfx("extract -d out --overwrite ask plain.exe", &output), 1) << output;
  for (const char* name : {"a.txt", "sub/b.bin"}) {
    size_t first = output.find(name);
    EXPECT_NE(first, std::string::npos) << name << "\n" << output;
    EXPECT_EQ(output.find(name, first + 1), std::string::npos) << name << "\n" << output;
  }
  // Nothing was written where a folder could not be made.
  EXPECT_FALSE(Exists(Path("blocked/sub/b.bin")));
  EXPECT_EQ(ReadFile(Path("blocked/a.txt")), ReadFile(Path("tree/a.txt")));
}

// What ksfx prints, to the byte: the top-level help, a command's help, and
// one failing run of each command, with stdout, stderr and the exit code
// each compared whole.
TEST_F(CommandLineTest, TheHelpAndAFailureOfEachCommandReadExactly) {
  WriteFile(Path("text.zip"), "this is not an archive");
  WriteFile(Path("file.txt"), "a file, not a package");
  const std::string help =
      "ksfx " KSFX_PROJECT_VERSION ": makes Kestrune self-extracting packages and reads them\n"
      "Usage: ksfx [OPTIONS] SUBCOMMAND\n"
      "\n"
      "Options:\n"
      "  -h,--help                   Print this help message and exit\n"
      "  --version                   print the version and exit\n"
      "\n"
      "Subcommands:\n"
      "  pack                        make a package from files and folders, or from a ZIP archive\n"
      "  info                        show what the stub sees in a package\n"
      "  list, l                     list every entry of a package (multi-volume sets too)\n"
      "  extract                     extract a package (multi-volume sets too)\n"
      "  test                        decode every entry and check its CRC-32, writing nothing\n"
      "  version                     print the version\n"
      "\n"
      "Exit codes (of every command):\n"
      "  0  success: every entry written, or kept as the overwrite answer said\n"
      "  1  some entries failed or were passed over (each is named)\n"
      "  2  bad input: a damaged or no package, an archive that cannot be packed\n"
      "  3  usage error: an unknown command or option, a missing or wrong value\n"
      "  4  stopped: cancelled, or a password or a volume that could not be had\n"
      "\n"
      "ksfx COMMAND --help shows a command's options and an example.\n";
  const std::string infoHelp =
      "show what the stub sees in a package\n"
      "Usage: ksfx info [OPTIONS] package\n"
      "\n"
      "Positionals:\n"
      "  package FILE REQUIRED       the package\n"
      "\n"
      "Options:\n"
      "  -h,--help                   Print this help message and exit\n"
      "\n"
      "\n"
      "Output:\n"
      "  --json                      print one JSON object\n"
      "\n"
      "\n"
      "Names:\n"
      "  --oem-codepage N            read names that DOS and Windows archivers wrote without a UTF-8 mark in "
      "code page N (default 437; ksfx.exe: the system's)\n"
      "\n"
      "Example:\n"
      "  ksfx info --json setup.exe\n";
  struct Row {
    std::string arguments;
    int code;
    std::string out, err;
  } rows[] = {
      {"--help", 0, help, ""},
      {"frobnicate", 3, "", "ksfx: frobnicate is not a command\n" + help},
      {"info --help", 0, infoHelp, ""},
      {"pack -o x.exe text.zip", 2, "",
       "ksfx pack: text.zip is not a ZIP archive (no end of central directory record)\n"},
      {"info file.txt", 2, "", "ksfx info: file.txt is not a package (no stub and settings block)\n"},
      {"list missing.exe", 2, "", "ksfx list: cannot open missing.exe: No such file or directory\n"},
      {"extract --overwrite maybe x.exe", 3, "",
       "ksfx: --overwrite: maybe not in {ask,all,none} (ksfx extract --help lists the options)\n"},
      {"test --oem-codepage 12345 x.exe", 3, "",
       "ksfx test: --oem-codepage 12345: no such code page for names here (OEM code pages are such as 437, "
       "850, 866, 932)\n"},
      {"version extra", 3, "",
       "ksfx: The following argument was not expected: extra (ksfx version --help lists the options)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    int code = Shell("(cd " + Quote(dir) + " && timeout 60 " + Quote(KSFX_TOOL) + " " + row.arguments +
                     " < /dev/null > out.txt 2> err.txt)");
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(ReadFile(Path("out.txt")), row.out);
    EXPECT_EQ(ReadFile(Path("err.txt")), row.err);
  }
  EXPECT_FALSE(Exists(Path("x.exe")));
}

// ksfx pack ends with one line of what it made, with no terminal too: the
// package, its entries, their size and the bytes written (every volume's,
// of a set); -q leaves it out.
TEST_F(CommandLineTest, PackEndsWithOneLineOfWhatItMade) {
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("tree/sub"))), 0);
  WriteFile(Path("tree/a.txt"), TestContent(50000, 1, true));
  WriteFile(Path("tree/sub/b.bin"), TestContent(300000, 2, false));
  WriteFile(Path("tree/one.txt"), "1");
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && zip -q ../one.zip one.txt"), 0);
  struct Row {
    std::string arguments;
    std::string files;   // the files made, whose sizes the line adds up; empty: no line
    std::string line;    // the line, up to the bytes written
  } rows[] = {
      {"pack -o p.exe tree", "p.exe", "made p.exe: 4 entries, 350,001 bytes packed into "},
      {"pack --volume-size 120k -o set.exe tree", "set.exe set-2.exe set-3.exe set-4.exe",
       "made set.exe, 4 volumes: 4 entries, 350,001 bytes packed into "},
      {"pack -o one.exe one.zip", "one.exe", "made one.exe: 1 entry, 1 bytes packed into "},
      {"pack -q -o quiet.exe tree", "", ""},
      {"pack -q --volume-size 120k -o quiet-set.exe tree", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    std::string output;
    ASSERT_EQ(Ksfx(row.arguments, &output), 0) << output;
    if (row.files.empty()) {
      EXPECT_EQ(output, "");
      continue;
    }
    long long written = 0;
    std::istringstream files(row.files);
    for (std::string file; files >> file;) written += (long long)ReadFile(Path(file)).size();
    std::string grouped = std::to_string(written);
    for (int at = (int)grouped.size() - 3; at > 0; at -= 3) grouped.insert((size_t)at, ",");
    EXPECT_EQ(output, row.line + grouped + " bytes\n");
  }
  EXPECT_FALSE(Exists(Path("set-5.exe")));
}

TEST_F(CommandLineTest, EachCommandsHelpNamesItsArgumentsAndItsExampleWorks) {
  // What the examples work on: payload.zip with readme.txt at its top.
  ASSERT_EQ(Shell("mkdir " + Quote(Path("payload"))), 0);
  WriteFile(Path("payload/readme.txt"), TestContent(3000, 1, true));
  ASSERT_EQ(Shell("cd " + Quote(Path("payload")) + " && zip -q ../payload.zip readme.txt"), 0);
  struct Row {
    const char* command;
    std::vector<const char*> says;   // argument types and groups
  } rows[] = {
      {"pack",
       {"input INPUT", "--caption TEXT", "--description TEXT", "--description-file FILE", "--folder DIR",
        "--launch TEXT", "--volume-size SIZE", "--stub FILE", "--output FILE", "--exclude PATTERN", "--level N",
        "--jobs N", "--password TEXT", "Welcome page:", "Extraction:", "Volumes:", "Input:", "Compression:",
        "Encryption:", "Display:", "Output:", "PATTERN of --exclude", "\n  *        any run of characters but /\n",
        "\n  **       any run of characters, / too\n", "\n  ?        one character but /\n"}},
      {"info", {"package FILE", "--json", "Output:"}},
      {"list", {"package FILE", "--json", "Output:"}},
      {"extract",
       {"package FILE", "--destination DIR", "--overwrite {ask,all,none}", "--password TEXT", "Output:",
        "Encryption:", "Display:"}},
      {"test", {"package FILE", "--password TEXT", "Encryption:", "-q,--quiet", "Display:"}},
      {"version", {}},
  };
  // In this order: each example works on what the one before made.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    std::string help, output;
    ASSERT_EQ(Ksfx(std::string(row.command) + " --help", &help), 0) << help;
    for (const char* text : row.says) EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(help, m, std::regex(std::string("\nExample:\n  ksfx (") + row.command + "[^\n]*)\n")))
        << help;
    EXPECT_EQ(Ksfx(m[1].str(), &output), 0) << m[1].str() << "\n" << output;
  }
  EXPECT_EQ(ReadFile(Path("out/readme.txt")), ReadFile(Path("payload/readme.txt")));
  // The top-level help: the version first, the commands, and the exit codes.
  std::string help;
  ASSERT_EQ(Ksfx("--help", &help), 0);
  EXPECT_EQ(help.rfind("ksfx " KSFX_PROJECT_VERSION ": ", 0), 0u) << help;
  for (const Row& row : rows) EXPECT_NE(help.find(std::string("\n  ") + row.command), std::string::npos);
  EXPECT_EQ(HelpExitCodes(help).size(), 5u) << help;
}

TEST_F(CommandLineTest, TheReadmesExitCodesAreTheOnesHelpGives) {
  std::string help;
  ASSERT_EQ(Ksfx("--help", &help), 0);
  std::ifstream readme(KSFX_SOURCE "/README.md");
  ASSERT_TRUE(readme);
  std::vector<std::string> table;
  std::smatch m;
  for (std::string line; std::getline(readme, line);)
    if (std::regex_match(line, m, std::regex(R"(\| (\d) \| (.+) \|)"))) table.push_back(m[1].str() + " " + m[2].str());
  EXPECT_EQ(table, HelpExitCodes(help));
}

}  // namespace
