// Installer packages: the launch command split into program and arguments,
// the options record that ends the launch string (written by ksfx pack,
// read at opening), and what ksfx info shows of them.
#include <cstring>
#include <nlohmann/json.hpp>

#include "frontend/launch_command.h"
#include "package/package.h"
#include "package/run_state.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "support/fixtures.h"

namespace {

// SplitLaunchCommand copies the program, without its quotes, into the caller's buffer and returns
// where the arguments begin. The rows fix what parts the two: the first blank or tab outside a
// leading pair of quotes.
TEST(LaunchCommand, SplitsTheProgramFromItsArguments) {
  struct Case {
    const char* why;
    const char* command;
    // The room counts the terminating NUL: with room 5, "abcdefgh" is cut to "abcd", and the
    // arguments are still taken from after the whole word.
    int room;
    const char* program;
    const char* arguments;
  } cases[] = {
      {"no blank: one name, as packages have always had it", "readme.txt", 320, "readme.txt", ""},
      {"the first word is the program", "setup.exe /quiet", 320, "setup.exe", "/quiet"},
      {"the arguments keep their own blanks", "setup.exe  /q   /norestart", 320, "setup.exe", "/q   /norestart"},
      {"a tab parts them too", "setup.exe\t/q", 320, "setup.exe", "/q"},
      {"the arguments keep their quotes", "t.exe 7 \"with blank\"", 320, "t.exe", "7 \"with blank\""},
      {"a quoted program may hold blanks", "\"My Setup.exe\" /quiet", 320, "My Setup.exe", "/quiet"},
      {"a quoted program alone", "\"Read Me.txt\"", 320, "Read Me.txt", ""},
      {"a quote never closed runs to the end", "\"Read Me.txt", 320, "Read Me.txt", ""},
      {"an unquoted name with a blank is a program and its arguments", "Read Me.txt", 320, "Read", "Me.txt"},
      {"blanks in front are passed over", "  cmd.exe /c exit 7", 320, "cmd.exe", "/c exit 7"},
      {"a blank at the end gives no arguments", "setup.exe ", 320, "setup.exe", ""},
      {"empty", "", 320, "", ""},
      {"a program longer than its room is cut, the arguments still found", "abcdefgh x", 5, "abcd", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    char program[320];
    // The filler makes a missing terminator show: if nothing were written for the empty command,
    // program would start with Z instead of being "".
    std::memset(program, 'Z', sizeof program);
    const char* arguments = SplitLaunchCommand(c.command, program, c.room);
    EXPECT_STREQ(program, c.program);
    EXPECT_STREQ(arguments, c.arguments);
    // The arguments must point into the command itself, at the latest at its terminating NUL, so a
    // pointer to a separate empty string fails even where the text compares equal.
    EXPECT_TRUE(arguments >= c.command && arguments <= c.command + std::strlen(c.command));
  }
}

TEST(PackageOptions, AreCutOffTheLaunchString) {
  struct Case {
    const char* why;
    // Byte 1 starts the record, and its letters follow. The literal is split before an A because A
    // is a hex digit: "\x01A" would be the single byte 0x1A. T is none, so "\x01T" needs no split.
    const char* stored;
    const char* launch;
    int temp, admin;
  } cases[] = {
      {"no record: the command as it is", "setup.exe /quiet", "setup.exe /quiet", 0, 0},
      {"temp", "setup.exe /quiet\x01T", "setup.exe /quiet", 1, 0},
      {"admin, without a launch command", "\x01" "A", "", 0, 1},
      {"both", "setup.exe\x01TA", "setup.exe", 1, 1},
      {"both, in the other order", "setup.exe\x01" "AT", "setup.exe", 1, 1},
      {"a letter not known is passed over", "setup.exe\x01ZT", "setup.exe", 1, 0},
      {"an empty record", "setup.exe\x01", "setup.exe", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PackageSettings settings;
    std::memset(&settings, 0x55, sizeof settings);  // what a run before left
    // This has to follow the fill, which would overwrite the string. ReadPackageOptions then
    // shortens it in place.
    std::strcpy(settings.launchCommand, c.stored);
    ReadPackageOptions(&settings);
    EXPECT_STREQ(settings.launchCommand, c.launch);
    // After the 0x55 fill, a row that expects 0 passes only if ReadPackageOptions writes the zero
    // itself, also when there is no record.
    EXPECT_EQ(settings.tempMode, c.temp);
    EXPECT_EQ(settings.admin, c.admin);
  }
}

// The payload holds a single file, so each package made from it has one entry. Tests that open a
// package in this process do so through run, and must close run.archiveFile before they open the
// next.
class InstallerPackTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("payload")) + " && echo hi > " + Quote(Path("payload/setup.exe"))), 0);
  }
  void TearDown() override {
    // Closes what a test left open. A negative handle means nothing is open, so a test that closes
    // the file itself sets -1 to prevent a second close.
    if (run.archiveFile >= 0) PlatformClose(run.archiveFile);
    run.archiveFile = -1;
    EngineTest::TearDown();
  }
  // The arguments reach the shell unquoted, so a row's own quotes and $(...) take effect there.
  // Error output is joined to the rest, so refusals can be searched for in the same string.
  int Ksfx(const std::string& args, std::string* output = nullptr) {
    return Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " 2>&1", output);
  }
  // The launch string as the package at name stores it.
  std::string StoredLaunch(const std::string& name) {
    std::string package = ReadFile(Path(name));
    // The launch string is the second of the NUL-ended strings at kSettingsStrings, so the search
    // steps over the first one, which may be empty. From "t\0setup.exe\x01T\0" it returns
    // "setup.exe\x01T", record included.
    size_t start = package.find('\0', kSettingsStrings) + 1;
    return package.substr(start, package.find('\0', start) - start);
  }
};

// What ksfx pack stores for --temp and --admin, and what opening the package
// reads back of it; a package without them is stored as packages always were.
TEST_F(InstallerPackTest, PackStoresTheOptionsAndOpeningReadsThem) {
  struct Case {
    const char* options;
    // The letters are stored as T, then A, whatever the order of the options: --admin --temp gives
    // "TA".
    const char* stored;
    const char* launch;
    int temp, admin;
  } cases[] = {
      {"--launch 'setup.exe /quiet'", "setup.exe /quiet", "setup.exe /quiet", 0, 0},
      {"--temp --launch 'setup.exe /quiet'", "setup.exe /quiet\x01T", "setup.exe /quiet", 1, 0},
      {"--admin", "\x01" "A", "", 0, 1},
      {"--admin --temp --launch setup.exe", "setup.exe\x01TA", "setup.exe", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string output;
    ASSERT_EQ(Ksfx("pack -q " + std::string(c.options) + " -o out.exe payload", &output), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_EQ(StoredLaunch("out.exe"), c.stored);
    OpenAsStub(Path("out.exe"));
    EXPECT_STREQ(run.settings.launchCommand, c.launch);
    EXPECT_EQ(run.settings.tempMode, c.temp);
    EXPECT_EQ(run.settings.admin, c.admin);
    EXPECT_EQ(run.entryCount, 1);
    // The file is closed here because the commands below, and the next row's pack, use the same
    // out.exe.
    PlatformClose(run.archiveFile);
    run.archiveFile = -1;
    // The package tests and extracts as any other.
    ASSERT_EQ(Ksfx("test out.exe", &output), 0) << output;
    ASSERT_EQ(Ksfx("extract -q -d back out.exe", &output), 0) << output;
    EXPECT_EQ(ReadFile(Path("back/setup.exe")), "hi\n");
    Shell("rm -rf " + Quote(Path("back")));
  }
}

// The record takes its room from the launch command's; a temp package
// needs a launch command; the record's tag is no character of a command.
TEST_F(InstallerPackTest, PackRefusesWhatTheRecordCannotHold) {
  // The longest command that still leaves room for its NUL and the record: 316 characters, as the
  // second row's message says. Without options no record is stored, so three more characters fit.
  const std::string fits(kLaunchCommandRoom - 1 - kOptionsRecordRoom, 'x');
  struct Case {
    // In the last row the shell's printf makes a real byte 1. Were it accepted, "a\x01T" would be
    // read back as the command "a" with temp mode on.
    std::string options;
    int code;
    // An empty text is found in any output, so the rows that succeed check only the exit code and
    // the file.
    const char* says;
  } cases[] = {
      {"--temp --admin --launch " + fits, 0, ""},
      {"--temp --admin --launch " + fits + "x", 2, "--launch is 317 characters long; it has room for 316"},
      {"--launch " + fits + "xxx", 0, ""},
      {"--temp", 3, "--temp needs --launch"},
      {"--launch \"$(printf 'a\\001T')\"", 2, "--launch holds the control character U+0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // A package left by the row before would make a refused pack look as if it had written one.
    Shell("rm -f " + Quote(Path("out.exe")));
    std::string output;
    EXPECT_EQ(Ksfx("pack -q " + c.options + " -o out.exe payload", &output), c.code) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(Exists(Path("out.exe")), c.code == 0);
  }
}

TEST_F(InstallerPackTest, InfoShowsTheProgramItsArgumentsAndTheOptions) {
  struct Case {
    const char* options;
    const char* program;
    const char* arguments;
    bool temp, admin;
  } cases[] = {
      {"--temp --admin --launch 'setup.exe /quiet \"a b\"'", "setup.exe", "/quiet \"a b\"", true, true},
      {"--launch '\"My Setup.exe\" /S'", "My Setup.exe", "/S", false, false},
      {"--temp --launch setup.exe", "setup.exe", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string output;
    ASSERT_EQ(Ksfx("pack -q " + std::string(c.options) + " -o out.exe payload", &output), 0) << output;
    ASSERT_EQ(Ksfx("info out.exe", &output), 0) << output;
    // Each text runs to the line's end, so a program shown with its arguments still attached does
    // not match, and empty arguments must show as an empty value.
    for (const std::string& line :
         {std::string("Launch program:    ") + c.program + "\n", std::string("Launch arguments:  ") + c.arguments + "\n",
          std::string("Temp:              ") + (c.temp ? "yes" : "no") + "\n",
          std::string("Admin:             ") + (c.admin ? "yes" : "no") + "\n"})
      EXPECT_NE(output.find(line), std::string::npos) << line << output;
    ASSERT_EQ(Ksfx("info --json out.exe", &output), 0) << output;
    // The output includes anything written to the error stream, and parse throws on text around
    // the JSON, so --json must print the document alone.
    nlohmann::json j = nlohmann::json::parse(output);
    EXPECT_EQ(j["launchProgram"], c.program);
    EXPECT_EQ(j["launchArguments"], c.arguments);
    // The value must be a JSON true or false: a number 1 or a string "yes" does not compare equal
    // to a bool.
    EXPECT_EQ(j["temp"], c.temp);
    EXPECT_EQ(j["admin"], c.admin);
  }
}

}  // namespace
