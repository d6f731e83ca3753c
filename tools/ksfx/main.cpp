// ksfx: makes packages and reads them the way the stub does.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "commands.h"
#include "console.h"
#include "core/deflater.h"
#include "core/folder_scan.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "printable.h"
#include "version.h"

namespace {

// Reads a description file; one trailing line break is not part of the
// text. Lines end in CR LF, as the Welcome page's edit control breaks them
// only there: a bare LF gets its CR, an LF behind a CR stays as it is.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream content;
  content << in.rdbuf();
  std::string read = content.str();
  if (!read.empty() && read.back() == '\n') read.pop_back();
  if (!read.empty() && read.back() == '\r') read.pop_back();
  text.clear();
  for (size_t i = 0; i < read.size(); i++) {
    if (read[i] == '\n' && (i == 0 || read[i - 1] != '\r')) text += '\r';
    text += read[i];
  }
  return !in.bad();
}

// " (N characters)": what a settings string of this room holds, its NUL aside.
std::string Characters(int room) { return " (" + std::to_string(room - 1) + " characters)"; }

// A command-line error as one line: CLI11's message, then where the options
// of the command given (or of ksfx) are listed.
std::string OneLineParseError(const CLI::App* app, const CLI::Error& e) {
  std::string message = e.what();
  std::replace(message.begin(), message.end(), '\n', ' ');
  message = Printable(message);
  std::vector<CLI::App*> chosen = app->get_subcommands();
  std::string help = chosen.empty() ? "ksfx --help" : "ksfx " + chosen[0]->get_name() + " --help";
  return "ksfx: " + message + " (" + help + " lists the options)\n";
}

// The footer of ksfx --help: the exit codes.
std::string ExitCodesFooter() {
  std::string text = "Exit codes (of every command):\n";
  for (const ExitCodeMeaning& m : kExitCodeMeanings) text += "  " + std::to_string(m.code) + "  " + m.meaning + "\n";
  return text + "\nksfx COMMAND --help shows a command's options and an example.";
}

// A command's footer: one example.
std::string Example(const std::string& commandLine) { return "Example:\n  " + commandLine; }

// Whether name is one of the commands of app (or an alias of one).
bool IsCommand(CLI::App& app, const std::string& name) {
  // With a filter, get_subcommands looks through all the commands added, not just parsed ones, so
  // this works before the parse. check_name knows aliases too: "l" is found as "list".
  return !app.get_subcommands([&](CLI::App* command) { return command->check_name(name); }).empty();
}

// Adds --oem-codepage to a command that reads entry names.
CLI::Option* AddOemCodePage(CLI::App* command, int& codePage) {
  // The option is returned because TakeOemCodePage needs its count: the value alone cannot tell a
  // given 437 from the default.
  return command
      ->add_option("--oem-codepage", codePage,
                   "read names that DOS and Windows archivers wrote without a UTF-8 mark in code page N "
                   "(default 437; ksfx.exe: the system's)")
      ->type_name("N")
      ->group("Names");
}

// Makes the engine read legacy names in the code page of --oem-codepage,
// when it was given. False, said on stderr, when the system has no such
// code page for names.
bool TakeOemCodePage(const char* command, const CLI::Option* option, int codePage) {
  // When the option was not given, the || stops before the platform is called, so the engine keeps
  // the code page it would use by itself.
  if (option->count() == 0 || PlatformSetOemCodePage(codePage)) return true;
  std::fprintf(stderr, "ksfx %s: --oem-codepage %d: no such code page for names here (OEM code pages are "
               "such as 437, 850, 866, 932)\n", command, codePage);
  return false;
}

// What the command line gives the command chosen: every command's options,
// and what runs it once the parse is through.
struct CommandLine {
  PackOptions pack;
  std::string descriptionFile;
  bool floppy = false;
  bool quiet = false;
  std::vector<CLI::Option*> filesOnly;   // pack's options that apply to files and folders only
  std::string package;                   // of info, list and test
  bool json = false;
  int oemCodePage = 437;
  ExtractOptions extract;
  std::string overwrite;
  std::string password;                  // of test
  std::function<int()> run;
};

// The version line, also the first line of --help.
const std::string kVersionLine = "ksfx " KSFX_VERSION;

// pack's options for the package's pages and its volumes, in the order
// --help lists them.
void AddPackSettings(CLI::App* command, CommandLine& line) {
  PackOptions& pack = line.pack;
  const char* welcome = "Welcome page";
  command->add_option("--caption", pack.caption, "title of the Welcome page" + Characters(kCaptionRoom))
      ->type_name("TEXT")
      ->group(welcome);
  CLI::Option* text = command->add_option("--description", pack.description,
                                          "text of the Welcome page" + Characters(kDescriptionRoom))
                          ->type_name("TEXT")
                          ->group(welcome);
  command->add_option("--description-file", line.descriptionFile, "read the description from FILE")
      ->check(CLI::ExistingFile.description(""))
      ->type_name("FILE")
      ->excludes(text)
      ->group(welcome);
  const char* extraction = "Extraction";
  command->add_option("--folder", pack.folder, "proposed destination folder" + Characters(kDefaultFolderRoom))
      ->type_name("DIR")
      ->group(extraction);
  command->add_option("--launch", pack.launch,
                      "entry opened on Finish or with /run, then its arguments" + Characters(kLaunchCommandRoom))
      ->type_name("TEXT")
      ->group(extraction);
  command->add_flag("--launch-external", pack.launchExternal, "--launch names a program of the system, not an entry")
      ->group(extraction);
  command->add_flag("--temp", pack.temp,
                    "extract below TEMP, run --launch there, pass on its exit code, remove the folder")
      ->group(extraction);
  command->add_flag("--admin", pack.admin, "the package asks for administrator rights when it starts")
      ->group(extraction);
  command->add_flag("--confirm-overwrite", pack.confirmOverwrite, "ask before replacing files")->group(extraction);
  CLI::Option* sizeOption =
      command
          ->add_option("--volume-size", pack.volumeSize,
                       "make a multi-volume package of volumes of at most SIZE bytes (k, M: 1024, 1024^2)")
          ->transform(CLI::Validator(
              [](std::string& size) {
                uint64_t bytes = 0;
                if (!ParseVolumeSize(size, bytes)) return size + " is not a size (bytes, or with k or M)";
                size = std::to_string(bytes);
                return std::string();
              },
              ""))
          ->type_name("SIZE")
          ->group("Volumes");
  command->add_flag("--floppy", line.floppy, "make a multi-volume package of 1,457,664-byte disks")
      ->excludes(sizeOption)
      ->group("Volumes");
  command->add_flag("--force", pack.force,
                    "pack an archive whose entries the stub cannot extract (other methods, strong "
                    "encryption, unsafe names, links), warning of each")
      ->group("Output");
}

// pack's options for its inputs: what applies to files and folders only
// goes to line.filesOnly too (a ZIP archive is packed as it is).
void AddPackInputs(CLI::App* command, CommandLine& line) {
  const char* input = "Input";
  FolderPackOptions& files = line.pack.files;
  std::vector<CLI::Option*>& filesOnly = line.filesOnly;
  CLI::Option* zipFlag = command->add_flag("--zip", "the input is a ZIP archive, whatever its name")->group(input);
  command->add_flag("--no-zip", "the inputs are files and folders, even one that is a ZIP archive")
      ->excludes(zipFlag)
      ->group(input);
  filesOnly.push_back(command->add_option("--exclude", files.scan.exclude,
                                          "leave out names matching PATTERN, and what a folder so left out "
                                          "holds (repeatable; see PATTERN below)")
                          ->check(CLI::Validator(
                              [](std::string& pattern) {
                                std::string problem = GlobProblem(pattern);
                                return problem.empty() ? problem : "the pattern '" + pattern + "': " + problem;
                              },
                              ""))
                          // One pattern each time, taken as it is: not "[a,b]" as a list.
                          ->allow_extra_args(false)
                          ->type_name("PATTERN")
                          ->group(input));
  filesOnly.push_back(
      command->add_flag("--follow-links", files.scan.followLinks,
                        "take what symbolic links point at (else they are refused)")
          ->group(input));
  filesOnly.push_back(
      command->add_flag("--utc", files.scan.utc, "times in UTC, not in this machine's time zone")->group(input));
  filesOnly.push_back(
      command->add_flag("--hidden-dotfiles", files.scan.hiddenDotfiles,
                        "give names starting with a dot the hidden attribute")
          ->group(input));
  const char* compression = "Compression";
  filesOnly.push_back(command->add_option("--level", files.level, "0 stores, 1 to 12 compress more and more slowly (default 9)")
                          ->check(CLI::Range(0, kHighestLevel).description(""))
                          ->type_name("N")
                          ->group(compression));
  filesOnly.push_back(
      command->add_flag("--best", files.best, "the smallest package: level 12, and Zopfli where it wins")
          ->group(compression));
  filesOnly.push_back(command->add_option("-j,--jobs", files.jobs, "compress on N threads (default: one a processor)")
                          ->check(CLI::Range(1, 1024).description(""))
                          ->type_name("N")
                          ->group(compression));
  filesOnly.push_back(command->add_option("-p,--password", files.password,
                                          "encrypt the files' contents (or KSFX_PASSWORD)")
                          ->type_name("TEXT")
                          ->group("Encryption"));
  static const std::map<std::string, Encryption> ciphers = {
      {"aes256", Encryption::kAes256}, {"aes128", Encryption::kAes128}, {"zipcrypto", Encryption::kZipCrypto}};
  filesOnly.push_back(command->add_option("--encryption", files.encryption,
                                          "the cipher of --password: aes256 (default), aes128, or zipcrypto "
                                          "(weak, for old tools)")
                          ->transform(CLI::CheckedTransformer(ciphers).description(""))
                          ->type_name("CIPHER")
                          ->group("Encryption"));
}

// ksfx pack, once parsed: the options that need more than the parse, then
// the packer.
int RunPack(CLI::App* command, CommandLine& line) {
  PackOptions& pack = line.pack;
  if (line.floppy) pack.volumeSize = kFloppyVolumeSize;
  if (!line.descriptionFile.empty() && !ReadText(line.descriptionFile, pack.description)) {
    std::fprintf(stderr, "ksfx pack: cannot read %s: %s\n", line.descriptionFile.c_str(), std::strerror(errno));
    return kExitBadInput;
  }
  pack.inputKind = command->count("--zip")      ? InputKind::kZip
                   : command->count("--no-zip") ? InputKind::kFiles
                                                : InputKind::kAuto;
  for (CLI::Option* option : line.filesOnly)
    if (option->count() > 0 && pack.filesOnly.empty()) pack.filesOnly = option->get_name();
  if (!line.quiet && StderrIsTerminal()) pack.files.progress = DrawPackProgress;
  return PackCommand(pack, line.quiet);
}

void AddPack(CLI::App* command, CommandLine& line) {
  command->footer(
      "A folder gives its contents (its own name is no entry); a file is taken under its\n"
      "base name. Entries are written in byte order of their names, so the same input\n"
      "gives the same package (SOURCE_DATE_EPOCH caps the times), except that encrypted\n"
      "entries begin with random bytes. --password encrypts with AES-256 (WinZip's AES,\n"
      "which 7-Zip, WinZip and bsdtar read too); --encryption zipcrypto chooses the\n"
      "traditional ZIP encryption, for old tools, which is weak: it keeps out the\n"
      "curious, not an attacker. Either hides the contents, not the names or sizes.\n\n"
      "PATTERN of --exclude, matched against each entry's name (as in a/b.txt):\n"
      "  *        any run of characters but /\n"
      "  **       any run of characters, / too\n"
      "  ?        one character but /\n"
      "  [abc]    one of the characters listed; [a-z] one of a range; [!a] any but a\n"
      "A pattern without / matches the last part of a name (*.log: every .log file),\n"
      "one with / the whole name (docs/*.tmp: only in docs).\n\n" +
      Example("ksfx pack --caption \"My Program\" --launch readme.txt -o setup.exe payload/"));
  AddPackSettings(command, line);
  AddPackInputs(command, line);
  command->add_flag("-q,--quiet", line.quiet, "no progress bar, and no closing line of what was made")
      ->group("Display");
  command->add_option("--stub", line.pack.stub, "the stub to use (default: ksfx-stub.exe beside ksfx, in ../share/ksfx or ../win32)")
      ->type_name("FILE")
      ->group("Output");
  command->add_option("-o,--output", line.pack.out, "the package to write")
      ->required()
      ->type_name("FILE")
      ->group("Output");
  command->add_option("input", line.pack.inputs, "files and folders, or one ZIP archive")
      ->required()
      ->type_name("INPUT");
  command->callback([command, &line] { line.run = [command, &line] { return RunPack(command, line); }; });
}

// The package argument of info, list and test.
void AddPackage(CLI::App* command, std::string& package) {
  command->add_option("package", package, "the package")->required()->type_name("FILE");
}

// Sets line.run to run, once --oem-codepage has been taken.
void RunWithCodePage(CLI::App* command, CLI::Option* codePage, CommandLine& line, std::function<int()> run) {
  command->callback([command, codePage, &line, run] {
    line.run = [command, codePage, &line, run] {
      if (!TakeOemCodePage(command->get_name().c_str(), codePage, line.oemCodePage)) return (int)kExitUsage;
      return run();
    };
  });
}

void AddInfo(CLI::App* command, CommandLine& line) {
  command->footer(Example("ksfx info --json setup.exe"));
  command->add_flag("--json", line.json, "print one JSON object")->group("Output");
  CLI::Option* codePage = AddOemCodePage(command, line.oemCodePage);
  AddPackage(command, line.package);
  RunWithCodePage(command, codePage, line, [&line] { return InfoCommand(line.package, line.json); });
}

void AddList(CLI::App* command, CommandLine& line) {
  command->alias("l");
  command->footer(Example("ksfx list setup.exe"));
  command->add_flag("--json", line.json, "print one JSON object")->group("Output");
  CLI::Option* codePage = AddOemCodePage(command, line.oemCodePage);
  AddPackage(command, line.package);
  RunWithCodePage(command, codePage, line, [&line] { return ListCommand(line.package, line.json); });
}

void AddExtract(CLI::App* command, CommandLine& line) {
  ExtractOptions& extract = line.extract;
  command->footer(Example("ksfx extract -d out --overwrite none setup.exe"));
  command->add_option("-d,--destination", extract.destination, "the folder to extract to (default: the current one)")
      ->type_name("DIR")
      ->group("Output");
  command->add_option("--overwrite", line.overwrite, "replace existing files: ask, all or none")
      ->check(CLI::IsMember({"ask", "all", "none"}).description(""))
      ->type_name("{ask,all,none}")
      ->group("Output");
  command->add_option("-p,--password", extract.password, "the password of encrypted entries (or KSFX_PASSWORD)")
      ->type_name("TEXT")
      ->group("Encryption");
  command->add_flag("-q,--quiet", extract.quiet, "no progress bar")->group("Display");
  CLI::Option* codePage = AddOemCodePage(command, line.oemCodePage);
  AddPackage(command, extract.package);
  RunWithCodePage(command, codePage, line, [&line] {
    const std::string& overwrite = line.overwrite;
    line.extract.overwrite = overwrite == "ask"    ? OverwriteMode::kAsk
                             : overwrite == "all"  ? OverwriteMode::kAll
                             : overwrite == "none" ? OverwriteMode::kNone
                                                   : OverwriteMode::kPackage;
    return ExtractCommand(line.extract);
  });
}

void AddTest(CLI::App* command, CommandLine& line) {
  command->footer(Example("ksfx test -p secret setup.exe"));
  command->add_option("-p,--password", line.password, "the password of encrypted entries (or KSFX_PASSWORD)")
      ->type_name("TEXT")
      ->group("Encryption");
  command->add_flag("-q,--quiet", line.quiet, "no progress bar, and no line when every entry is OK")
      ->group("Display");
  CLI::Option* codePage = AddOemCodePage(command, line.oemCodePage);
  AddPackage(command, line.package);
  RunWithCodePage(command, codePage, line,
                  [&line] { return TestCommand(line.package, line.password, line.quiet); });
}

void AddVersion(CLI::App* command, CommandLine& line) {
  command->footer(Example("ksfx version"));
  command->callback([&line] {
    line.run = [] {
      std::printf("%s\n", kVersionLine.c_str());
      return (int)kExitOk;
    };
  });
}

// The commands, in the order --help lists them: each adds its options and
// sets what runs it.
const struct Command {
  const char* name;
  const char* summary;
  void (*add)(CLI::App* command, CommandLine& line);
} kCommands[] = {
    {"pack", "make a package from files and folders, or from a ZIP archive", AddPack},
    {"info", "show what the stub sees in a package", AddInfo},
    {"list", "list every entry of a package (multi-volume sets too)", AddList},
    {"extract", "extract a package (multi-volume sets too)", AddExtract},
    {"test", "decode every entry and check its CRC-32, writing nothing", AddTest},
    {"version", "print the version", AddVersion},
};

// Nothing to do, or a command ksfx does not have: the usage on stderr, and false.
bool NamesACommand(CLI::App& app, const std::vector<std::string>& arguments) {
  if (!arguments.empty() && (arguments[0][0] == '-' || IsCommand(app, arguments[0]))) return true;
  if (!arguments.empty()) std::fprintf(stderr, "ksfx: %s is not a command\n", arguments[0].c_str());
  std::fprintf(stderr, "%s", app.help().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kVersionLine + ": makes Kestrune self-extracting packages and reads them"};
  app.set_version_flag("--version", kVersionLine, "print the version and exit");
  app.require_subcommand(1);
  CommandLine line;
  for (const Command& command : kCommands) command.add(app.add_subcommand(command.name, command.summary), line);
  // Set last: a command takes over the footer that ksfx has when it is added.
  app.footer(ExitCodesFooter());
  app.name("ksfx");
  app.failure_message(OneLineParseError);
  std::vector<std::string> arguments = Utf8Arguments(argc, argv);
  if (!NamesACommand(app, arguments)) return kExitUsage;
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // CLI11's order
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse too, as successes.
    return app.exit(e) == 0 ? (int)kExitOk : (int)kExitUsage;
  }
  try {
    return line.run();
  } catch (const std::bad_alloc&) {
    // What a command could not hold: nothing it writes is in place before
    // all of it has been made.
    std::fprintf(stderr, "ksfx: not enough memory\n");
    return kExitBadInput;
  }
}
