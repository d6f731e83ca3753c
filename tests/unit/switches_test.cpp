// The stub's switches: each row a command line as Windows splits it, and
// what the parser makes of it; then the help text against the README.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/exit_codes.h"
#include "frontend/switches.h"

namespace {

// An argument as 16-bit characters (the rows are ASCII).
std::vector<u16> Wide(const std::string& text) {
  // Each character becomes one 16-bit unit with no decoding, which holds for ASCII rows only: a
  // byte above 127 would be widened by its value, sign included where char is signed.
  std::vector<u16> wide(text.begin(), text.end());
  // The terminating zero that C-style argument strings need. Narrow stops at it as well.
  wide.push_back(0);
  return wide;
}

// The way back from Wide, keeping the low byte of each unit, so that results compare as plain
// strings and print readably on failure.
std::string Narrow(const u16* text) {
  std::string narrow;
  // A switch that was not given leaves a null pointer. It gets a text of its own, so that a row
  // can tell it from an empty value.
  if (!text) return "(none)";
  for (; *text; text++) narrow += (char)*text;
  return narrow;
}

// What one call of ReadSwitches gave: its return value and the switches it filled in. The strings
// in switches are borrowed, not owned.
struct Parsed {
  int result;
  CommandSwitches switches;
};

// Builds an argv with the program's name at index 0, so the first switch of a row has index 1. The
// result's strings stay readable only until the next call.
Parsed Parse(const std::vector<std::string>& arguments) {
  // The values point into the arguments: they live as long as the test.
  static std::vector<std::vector<u16>> storage;
  // Frees the strings of the previous call, so a Parsed must be checked before Parse runs again.
  storage.clear();
  storage.push_back(Wide("setup.exe"));
  for (const std::string& a : arguments) storage.push_back(Wide(a));
  // The pointer array may die with this call, since the switches keep pointers to the characters
  // and not to this array.
  std::vector<u16*> pointers;
  for (auto& s : storage) pointers.push_back(s.data());
  Parsed parsed;
  parsed.result = ReadSwitches(pointers.data(), (int)pointers.size(), &parsed.switches);
  return parsed;
}

TEST(ReadSwitches, ReadsEachSwitchAndRefusesWhatCannotBeFollowed) {
  struct Case {
    const char* why;
    std::vector<std::string> arguments;
    int result;  // 0, or the index of the argument at fault
    int mode, overwrite, launch, wait, help;
    const char *destination, *password, *log;
  } cases[] = {
      {"no argument: the wizard as ever", {}, 0, kModeWizard, kOverwriteAsPackage, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"/S", {"/S"}, 0, kModeSilent, 0, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"a dash and lower case", {"-s"}, 0, kModeSilent, 0, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"the long name in mixed case", {"/SiLeNt"}, 0, kModeSilent, 0, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"/passive", {"-PASSIVE"}, 0, kModePassive, 0, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"each help name", {"/?", "-h", "/HELP"}, 0, kModeWizard, 0, 0, 0, 1, "(none)", "(none)", "(none)"},
      {"a destination with a space, quoted as a whole (Windows took the quotes)",
       {"/D=C:\\My Folder"}, 0, kModeWizard, 0, 0, 0, 0, "C:\\My Folder", "(none)", "(none)"},
      {"a quote Windows left of /D=\"C:\\x\\\"", {"/d=C:\\My Folder\""}, 0, kModeWizard, 0, 0, 0, 0,
       "C:\\My Folder", "(none)", "(none)"},
      {"quotes given inside the value", {"/D=\"C:\\a b\""}, 0, kModeWizard, 0, 0, 0, 0, "C:\\a b", "(none)", "(none)"},
      {"the log's quotes go too", {"/log=\"C:\\l.txt\""}, 0, kModeWizard, 0, 0, 0, 0, "(none)", "(none)", "C:\\l.txt"},
      {"a password keeps its quotes, its '=' and its case", {"/P=\"A=b\""}, 0, kModeWizard, 0, 0, 0, 0,
       "(none)", "\"A=b\"", "(none)"},
      {"/O=all in any case", {"/o=ALL"}, 0, kModeWizard, kOverwriteAll, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"/O=none", {"/O=None"}, 0, kModeWizard, kOverwriteNone, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"/O=ask with /passive", {"/passive", "/O=ask"}, 0, kModePassive, kOverwriteAsk, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"/run /wait with /S, in any order", {"/wait", "/run", "/S"}, 0, kModeSilent, 0, 1, 1, 0, "(none)", "(none)", "(none)"},
      {"a value given twice alike", {"/D=C:\\a", "/d=\"C:\\a\""}, 0, kModeWizard, 0, 0, 0, 0, "C:\\a", "(none)", "(none)"},
      {"/O= given twice alike", {"/O=all", "/O=ALL"}, 0, kModeWizard, kOverwriteAll, 0, 0, 0, "(none)", "(none)", "(none)"},
      {"everything together", {"/S", "/D=C:\\out", "/O=all", "/P=pw", "/run", "/wait", "/log=C:\\l"}, 0,
       kModeSilent, kOverwriteAll, 1, 1, 0, "C:\\out", "pw", "C:\\l"},
      {"an unknown switch", {"/S", "/quiet"}, 2},
      {"a prefix of a name is no name", {"/sil"}, 1},
      {"a name with more behind it", {"/Sx"}, 1},
      {"no prefix", {"S"}, 1},
      {"a bare slash", {"/"}, 1},
      {"/D without '='", {"/D"}, 1},
      {"/D with a space instead of '='", {"/D", "C:\\x"}, 1},
      {"/D= empty", {"/S", "/D="}, 2},
      {"/D= only quotes", {"/D=\"\""}, 1},
      {"/P= empty", {"/P="}, 1},
      {"/log= empty", {"/log="}, 1},
      {"a value on a switch that takes none", {"/S=1"}, 1},
      {"/O= with another word", {"/O=always"}, 1},
      {"/O= empty", {"/O="}, 1},
      {"/O=ask with /S", {"/S", "/O=ask"}, 2},
      {"/O=ask with /S before it", {"/O=ask", "/S"}, 1},
      {"/wait without /run", {"/S", "/wait"}, 2},
      {"/run without /S or /passive", {"/run"}, 1},
      {"/S with /passive", {"/S", "/D=C:\\x", "/passive"}, 3},
      {"the first fault is named", {"/bad", "/worse"}, 1},
      {"/D= given again with another value", {"/D=C:\\a", "/S", "/D=C:\\b"}, 3},
      {"/P= given again with another value", {"/P=one", "/P=One"}, 2},
      {"/log= given again with another value", {"/log=C:\\a", "/log=C:\\b"}, 2},
      {"/O= given again with another value", {"/O=all", "/O=none"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Parsed p = Parse(c.arguments);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.switches.given, c.arguments.empty() ? 0 : 1);
    if (c.result) continue;
    EXPECT_EQ(p.switches.mode, c.mode);
    EXPECT_EQ(p.switches.overwrite, c.overwrite);
    EXPECT_EQ(p.switches.launch, c.launch);
    EXPECT_EQ(p.switches.wait, c.wait);
    EXPECT_EQ(p.switches.help, c.help);
    EXPECT_EQ(Narrow(p.switches.destination), c.destination);
    EXPECT_EQ(Narrow(p.switches.password), c.password);
    EXPECT_EQ(Narrow(p.switches.log), c.log);
  }
}

// The mode has to be right even when the parse fails, so reading cannot stop at the first fault:
// {"/bad", "/S"} blames argument 1 and still reports silent. Where /S and /passive meet, silent
// wins in either order, and the later one is blamed.
TEST(ReadSwitches, AFaultyLineStillSaysWhetherItIsSilent) {
  struct Case {
    const char* why;
    std::vector<std::string> arguments;
    int result, mode;
  } cases[] = {
      {"/S after the fault", {"/bad", "/S"}, 1, kModeSilent},
      {"/S before it", {"/silent", "/D"}, 2, kModeSilent},
      {"/S with /passive after it", {"/S", "/passive"}, 2, kModeSilent},
      {"/S with /passive before it", {"/passive", "/S"}, 2, kModeSilent},
      {"no /S", {"/bad", "/passive"}, 1, kModePassive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Parsed p = Parse(c.arguments);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.switches.mode, c.mode);
  }
}

// /elevated marks the run that a package asking for administrator rights
// started with them: it counts as no switch given, so that such a run of a
// package started without switches ends as the wizard does.
TEST(ReadSwitches, TheElevatedRunsMarkCountsAsNoSwitch) {
  struct Case {
    const char* why;
    std::vector<std::string> arguments;
    int result, given, elevated, mode;
  } cases[] = {
      {"the mark alone", {"/elevated"}, 0, 0, 1, kModeWizard},
      {"with the switches it was given", {"/S", "/D=C:\\x", "/elevated"}, 0, 1, 1, kModeSilent},
      {"in any case, with a dash", {"-ELEVATED"}, 0, 0, 1, kModeWizard},
      {"it takes no value", {"/elevated=1"}, 1, 1, 0, kModeWizard},
      {"nor does it mend a faulty line", {"/run", "/elevated"}, 1, 1, 1, kModeWizard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Parsed p = Parse(c.arguments);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.switches.given, c.given);
    EXPECT_EQ(p.switches.elevated, c.elevated);
    EXPECT_EQ(p.switches.mode, c.mode);
  }
}

// The run that asks for administrator rights passes on its command line
// after the program's name, whole: a name in quotes may hold blanks, the
// arguments keep their own quotes, blanks and characters beyond ASCII (a
// password the ANSI code page lacks must reach the elevated run).
TEST(ArgumentsOf, GivesAllThatFollowsTheProgramsName) {
  struct Case {
    std::u16string line, arguments;
  } cases[] = {
      {u"setup.exe /S /D=C:\\x", u" /S /D=C:\\x"},
      {u"\"C:\\My Files\\setup.exe\" /S \"/D=C:\\a b\"", u" /S \"/D=C:\\a b\""},
      {u"C:\\x\"y z\"\\setup.exe\t/passive", u"\t/passive"},
      {u"setup.exe /P=\u03ba\u03bb\u03b5\u03b9\u03b4\u03af", u" /P=\u03ba\u03bb\u03b5\u03b9\u03b4\u03af"},
      {u"setup.exe", u""},
      {u"\"C:\\unclosed quote\\setup.exe /S", u""},
  };
  for (const Case& c : cases) {
    const u16* line = (const u16*)c.line.c_str();
    std::u16string got((const char16_t*)ArgumentsOf(line));
    EXPECT_TRUE(got == c.arguments) << Narrow(line) << " gives \"" << Narrow((const u16*)got.c_str()) << "\"";
  }
}

// The README's section "Unattended use": the text from its heading to the next.
std::string UnattendedSection() {
  // An unreadable README gives an empty text and so an empty section, which the caller reports.
  std::ifstream readme(KSFX_SOURCE "/README.md");
  std::stringstream text;
  text << readme.rdbuf();
  std::string all = text.str();
  // The newlines on both sides make this match a whole heading line, not a mention in running text
  // or a longer title.
  size_t start = all.find("\n## Unattended use\n");
  if (start == std::string::npos) return "";
  // The search starts one past the heading's own newline, or it would find that heading again. The
  // space after ## keeps deeper headings (###) inside the section.
  size_t end = all.find("\n## ", start + 1);
  return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Goes one way, from the program's tables to the README: a switch or code that only the README
// lists is not noticed here.
TEST(SwitchHelp, TheReadmeListsEverySwitchAndExitCodeTheHelpBoxShows) {
  std::string section = UnattendedSection();
  ASSERT_FALSE(section.empty()) << "README.md has no section \"Unattended use\"";
  std::istringstream help(kSwitchHelp);
  int switches = 0;
  for (std::string line; std::getline(help, line);) {
    // Takes only lines that describe a switch. The colon must be followed by a space, so one
    // inside a name or value does not end the names.
    if (line.empty() || line[0] != '/' || line.find(": ") == std::string::npos) continue;
    // "/S, /silent: no window ...": each name before the colon, in backticks.
    std::istringstream names(line.substr(0, line.find(": ")));
    for (std::string name; std::getline(names, name, ',');) {
      // Splitting "/S, /silent" at the comma leaves " /silent", whose leading space would spoil
      // the lookup.
      name.erase(0, name.find_first_not_of(' '));
      // With the closing backtick, `/S` is not satisfied by a longer name that starts the same
      // way. The case must match too.
      EXPECT_NE(section.find("`" + name + "`"), std::string::npos) << name << " is not in the README";
      switches++;
    }
  }
  // Every name of the parser's table, /O= with each of its three values.
  EXPECT_EQ(switches, 14);
  for (const ExitCodeMeaning& m : kExitCodeMeanings) {
    // The row must match to the character, spacing and wording included: code 0 is looked for as
    // "| `0` | ", its meaning and " |".
    std::string row = "| `" + std::to_string(m.code) + "` | " + m.meaning + " |";
    EXPECT_NE(section.find(row), std::string::npos) << row;
  }
}

}  // namespace
