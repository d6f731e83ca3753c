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
#include "package/zip_format.h"
#include "platform/platform.h"
#include "version.h"

namespace {

// Reads a description file; one trailing line break is not part of the text.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream content;
  content << in.rdbuf();
  text = content.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return !in.bad();
}

// " (N characters)": what a settings string of this room holds, its NUL aside.
std::string Characters(int room) { return " (" + std::to_string(room - 1) + " characters)"; }

// A command-line error as one line: CLI11's message, then where the options
// of the command given (or of ksfx) are listed.
std::string OneLineParseError(const CLI::App* app, const CLI::Error& e) {
  std::string message = e.what();
  std::replace(message.begin(), message.end(), '\n', ' ');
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
  return !app.get_subcommands([&](CLI::App* command) { return command->check_name(name); }).empty();
}

// Adds --oem-codepage to a command that reads entry names.
CLI::Option* AddOemCodePage(CLI::App* command, int& codePage) {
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
  if (option->count() == 0 || PlatformSetOemCodePage(codePage)) return true;
  std::fprintf(stderr, "ksfx %s: --oem-codepage %d: no such code page for names here (OEM code pages are "
               "such as 437, 850, 866, 932)\n", command, codePage);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The version line, also the first line of --help.
  const std::string versionLine = "ksfx " KSFX_VERSION;
  CLI::App app{versionLine + ": makes Kestrune self-extracting packages and reads them"};
  app.set_version_flag("--version", versionLine, "print the version and exit");
  app.require_subcommand(1);
  std::function<int()> command;

  PackOptions pack;
  std::string descriptionFile;
  CLI::App* packCommand = app.add_subcommand("pack", "make a package from files and folders, or from a ZIP archive");
  packCommand->footer(
      "A folder gives its contents (its own name is no entry); a file is taken under its\n"
      "base name. Entries are written in byte order of their names, so the same input\n"
      "gives the same package (SOURCE_DATE_EPOCH caps the times), except that encrypted\n"
      "entries begin with random bytes. --password encrypts with AES-256 (WinZip's AES,\n"
      "which 7-Zip, WinZip and bsdtar read too); --encryption zipcrypto chooses the\n"
      "traditional ZIP encryption, for old tools, which is weak: it keeps out the\n"
      "curious, not an attacker. Either hides the contents, not the names or sizes.\n\n" +
      Example("ksfx pack --caption \"My Program\" --launch readme.txt -o setup.exe payload/"));
  const char* welcome = "Welcome page";
  packCommand->add_option("--caption", pack.caption, "title of the Welcome page" + Characters(kCaptionRoom))
      ->type_name("TEXT")
      ->group(welcome);
  CLI::Option* text = packCommand->add_option("--description", pack.description,
                                              "text of the Welcome page" + Characters(kDescriptionRoom))
                          ->type_name("TEXT")
                          ->group(welcome);
  packCommand->add_option("--description-file", descriptionFile, "read the description from FILE")
      ->check(CLI::ExistingFile.description(""))
      ->type_name("FILE")
      ->excludes(text)
      ->group(welcome);
  const char* extraction = "Extraction";
  packCommand->add_option("--folder", pack.folder, "proposed destination folder" + Characters(kDefaultFolderRoom))
      ->type_name("DIR")
      ->group(extraction);
  packCommand->add_option("--launch", pack.launch,
                          "entry opened through the shell on Finish" + Characters(kLaunchCommandRoom))
      ->type_name("TEXT")
      ->group(extraction);
  packCommand->add_flag("--launch-external", pack.launchExternal,
                        "--launch names a program of the system, not an entry")
      ->group(extraction);
  packCommand->add_flag("--confirm-overwrite", pack.confirmOverwrite, "ask before replacing files")->group(extraction);
  bool floppy = false;
  CLI::Option* sizeOption =
      packCommand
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
  packCommand->add_flag("--floppy", floppy, "make a multi-volume package of 1,457,664-byte disks")
      ->excludes(sizeOption)
      ->group("Volumes");
  packCommand->add_flag("--force", pack.force,
                        "pack an archive whose entries the stub cannot extract (other methods, strong "
                        "encryption, unsafe names, links), warning of each")
      ->group("Output");

  // What applies to files and folders only; a ZIP archive is packed as it is.
  const char* input = "Input";
  FolderPackOptions& files = pack.files;
  std::vector<CLI::Option*> filesOnly;
  CLI::Option* zipFlag = packCommand->add_flag("--zip", "the input is a ZIP archive, whatever its name")->group(input);
  packCommand->add_flag("--no-zip", "the inputs are files and folders, even one that is a ZIP archive")
      ->excludes(zipFlag)
      ->group(input);
  filesOnly.push_back(packCommand->add_option("--exclude", files.scan.exclude,
                                              "leave out names matching the glob PATTERN (*, **, ?, [..]; repeatable)")
                          ->type_name("PATTERN")
                          ->group(input));
  filesOnly.push_back(packCommand->add_flag("--follow-links", files.scan.followLinks,
                                            "take what symbolic links point at (else they are refused)")
                          ->group(input));
  filesOnly.push_back(
      packCommand->add_flag("--utc", files.scan.utc, "times in UTC, not in this machine's time zone")->group(input));
  filesOnly.push_back(packCommand->add_flag("--hidden-dotfiles", files.scan.hiddenDotfiles,
                                            "give names starting with a dot the hidden attribute")
                          ->group(input));
  const char* compression = "Compression";
  filesOnly.push_back(packCommand->add_option("--level", files.level, "0 stores, 1 to 12 compress more and more slowly (default 9)")
                          ->check(CLI::Range(0, kHighestLevel).description(""))
                          ->type_name("N")
                          ->group(compression));
  filesOnly.push_back(packCommand->add_flag("--best", files.best, "the smallest package: level 12, and Zopfli where it wins")
                          ->group(compression));
  filesOnly.push_back(packCommand->add_option("-j,--jobs", files.jobs, "compress on N threads (default: one a processor)")
                          ->check(CLI::Range(1, 1024).description(""))
                          ->type_name("N")
                          ->group(compression));
  filesOnly.push_back(packCommand->add_option("-p,--password", files.password,
                                              "encrypt the files' contents (or KSFX_PASSWORD)")
                          ->type_name("TEXT")
                          ->group("Encryption"));
  const std::map<std::string, Encryption> ciphers = {
      {"aes256", Encryption::kAes256}, {"aes128", Encryption::kAes128}, {"zipcrypto", Encryption::kZipCrypto}};
  filesOnly.push_back(packCommand->add_option("--encryption", files.encryption,
                                              "the cipher of --password: aes256 (default), aes128, or zipcrypto "
                                              "(weak, for old tools)")
                          ->transform(CLI::CheckedTransformer(ciphers).description(""))
                          ->type_name("CIPHER")
                          ->group("Encryption"));
  bool quiet = false;
  packCommand->add_flag("-q,--quiet", quiet, "no progress bar")->group("Display");
  packCommand->add_option("--stub", pack.stub, "the stub to use (default: ksfx-stub.exe beside ksfx, in ../share/ksfx or ../win32)")
      ->type_name("FILE")
      ->group("Output");
  packCommand->add_option("-o,--output", pack.out, "the package to write")
      ->required()
      ->type_name("FILE")
      ->group("Output");
  packCommand->add_option("input", pack.inputs, "files and folders, or one ZIP archive")->required()->type_name("INPUT");
  packCommand->callback([&] {
    command = [&] {
      if (floppy) pack.volumeSize = kFloppyVolumeSize;
      if (!descriptionFile.empty() && !ReadText(descriptionFile, pack.description)) {
        std::fprintf(stderr, "ksfx pack: cannot read %s: %s\n", descriptionFile.c_str(), std::strerror(errno));
        return (int)kExitBadInput;
      }
      pack.inputKind = packCommand->count("--zip")      ? InputKind::kZip
                       : packCommand->count("--no-zip") ? InputKind::kFiles
                                                        : InputKind::kAuto;
      for (CLI::Option* option : filesOnly)
        if (option->count() > 0 && pack.filesOnly.empty()) pack.filesOnly = option->get_name();
      if (!quiet && StderrIsTerminal()) files.progress = DrawPackProgress;
      return PackCommand(pack);
    };
  });

  std::string infoPackage;
  bool json = false;
  CLI::App* infoCommand = app.add_subcommand("info", "show what the stub sees in a package");
  infoCommand->footer(Example("ksfx info --json setup.exe"));
  infoCommand->add_flag("--json", json, "print one JSON object")->group("Output");
  int oemCodePage = 437;
  CLI::Option* infoCodePage = AddOemCodePage(infoCommand, oemCodePage);
  infoCommand->add_option("package", infoPackage, "the package")->required()->type_name("FILE");
  infoCommand->callback([&] {
    command = [&] {
      if (!TakeOemCodePage("info", infoCodePage, oemCodePage)) return (int)kExitUsage;
      return InfoCommand(infoPackage, json);
    };
  });

  std::string listPackage;
  bool listJson = false;
  CLI::App* listCommand = app.add_subcommand("list", "list every entry of a package (multi-volume sets too)");
  listCommand->alias("l");
  listCommand->footer(Example("ksfx list setup.exe"));
  listCommand->add_flag("--json", listJson, "print one JSON object")->group("Output");
  CLI::Option* listCodePage = AddOemCodePage(listCommand, oemCodePage);
  listCommand->add_option("package", listPackage, "the package")->required()->type_name("FILE");
  listCommand->callback([&] {
    command = [&] {
      if (!TakeOemCodePage("list", listCodePage, oemCodePage)) return (int)kExitUsage;
      return ListCommand(listPackage, listJson);
    };
  });

  ExtractOptions extract;
  std::string overwrite;
  CLI::App* extractCommand = app.add_subcommand("extract", "extract a package (multi-volume sets too)");
  extractCommand->footer(Example("ksfx extract -d out --overwrite none setup.exe"));
  extractCommand->add_option("-d,--destination", extract.destination, "the folder to extract to (default: the current one)")
      ->type_name("DIR")
      ->group("Output");
  extractCommand->add_option("--overwrite", overwrite, "replace existing files: ask, all or none")
      ->check(CLI::IsMember({"ask", "all", "none"}).description(""))
      ->type_name("{ask,all,none}")
      ->group("Output");
  extractCommand->add_option("-p,--password", extract.password, "the password of encrypted entries (or KSFX_PASSWORD)")
      ->type_name("TEXT")
      ->group("Encryption");
  extractCommand->add_flag("-q,--quiet", extract.quiet, "no progress bar")->group("Display");
  CLI::Option* extractCodePage = AddOemCodePage(extractCommand, oemCodePage);
  extractCommand->add_option("package", extract.package, "the package")->required()->type_name("FILE");
  extractCommand->callback([&] {
    extract.overwrite = overwrite == "ask"    ? OverwriteMode::kAsk
                        : overwrite == "all"  ? OverwriteMode::kAll
                        : overwrite == "none" ? OverwriteMode::kNone
                                              : OverwriteMode::kPackage;
    command = [&] {
      if (!TakeOemCodePage("extract", extractCodePage, oemCodePage)) return (int)kExitUsage;
      return ExtractCommand(extract);
    };
  });

  std::string testPackage, testPassword;
  CLI::App* testCommand = app.add_subcommand("test", "decode every entry and check its CRC-32, writing nothing");
  testCommand->footer(Example("ksfx test -p secret setup.exe"));
  testCommand->add_option("-p,--password", testPassword, "the password of encrypted entries (or KSFX_PASSWORD)")
      ->type_name("TEXT")
      ->group("Encryption");
  CLI::Option* testCodePage = AddOemCodePage(testCommand, oemCodePage);
  testCommand->add_option("package", testPackage, "the package")->required()->type_name("FILE");
  testCommand->callback([&] {
    command = [&] {
      if (!TakeOemCodePage("test", testCodePage, oemCodePage)) return (int)kExitUsage;
      return TestCommand(testPackage, testPassword);
    };
  });

  CLI::App* versionCommand = app.add_subcommand("version", "print the version");
  versionCommand->footer(Example("ksfx version"));
  versionCommand->callback([&] {
    command = [&] {
      std::printf("%s\n", versionLine.c_str());
      return (int)kExitOk;
    };
  });

  // Set last: a command takes over the footer that ksfx has when it is added.
  app.footer(ExitCodesFooter());
  app.name("ksfx");
  app.failure_message(OneLineParseError);
  std::vector<std::string> arguments = Utf8Arguments(argc, argv);
  // Nothing to do, or a command ksfx does not have: the usage, as a usage error.
  if (arguments.empty() || (arguments[0][0] != '-' && !IsCommand(app, arguments[0]))) {
    if (!arguments.empty()) std::fprintf(stderr, "ksfx: %s is not a command\n", arguments[0].c_str());
    std::fprintf(stderr, "%s", app.help().c_str());
    return kExitUsage;
  }
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // CLI11's order
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse too, as successes.
    return app.exit(e) == 0 ? (int)kExitOk : (int)kExitUsage;
  }
  return command();
}
