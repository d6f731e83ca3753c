// ksfx: makes packages and reads them the way the stub does.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "commands.h"
#include "console.h"
#include "package/zip_format.h"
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
  return true;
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
  CLI::App* packCommand = app.add_subcommand("pack", "make a package from a ZIP archive");
  packCommand->add_option("--caption", pack.caption, "title of the Welcome page" + Characters(kCaptionRoom));
  CLI::Option* text = packCommand->add_option("--description", pack.description,
                                              "text of the Welcome page" + Characters(kDescriptionRoom));
  packCommand->add_option("--description-file", descriptionFile, "read the description from FILE")
      ->check(CLI::ExistingFile)
      ->excludes(text);
  packCommand->add_option("--folder", pack.folder, "proposed destination folder" + Characters(kDefaultFolderRoom));
  packCommand->add_option("--launch", pack.launch,
                          "opened through the shell on Finish" + Characters(kLaunchCommandRoom));
  packCommand->add_flag("--confirm-overwrite", pack.confirmOverwrite, "ask before replacing files");
  std::string volumeSize;
  bool floppy = false;
  CLI::Option* sizeOption = packCommand->add_option(
      "--volume-size", volumeSize, "make a multi-volume package of volumes of at most SIZE bytes (k, M: 1024, 1024^2)");
  packCommand->add_flag("--floppy", floppy, "make a multi-volume package of 1,457,664-byte disks")
      ->excludes(sizeOption);
  packCommand->add_option("--stub", pack.stub,
                          "the stub to use (default: ksfx-stub.exe beside ksfx, in ../share/ksfx or ../win32)");
  packCommand->add_option("-o,--output", pack.out, "the package to write")->required();
  packCommand->add_option("archive", pack.archive, "the ZIP archive to pack")->required();
  packCommand->callback([&] {
    command = [&] {
      if (floppy) pack.volumeSize = kFloppyVolumeSize;
      if (!volumeSize.empty() && !ParseVolumeSize(volumeSize, pack.volumeSize)) {
        std::fprintf(stderr, "ksfx pack: --volume-size %s is not a size (bytes, or with k or M)\n",
                     volumeSize.c_str());
        return (int)kExitBadInput;
      }
      if (!descriptionFile.empty() && !ReadText(descriptionFile, pack.description)) {
        std::fprintf(stderr, "ksfx pack: cannot read %s\n", descriptionFile.c_str());
        return (int)kExitBadInput;
      }
      return PackCommand(pack);
    };
  });

  std::string infoPackage;
  bool json = false;
  CLI::App* infoCommand = app.add_subcommand("info", "show what the stub sees in a package");
  infoCommand->add_flag("--json", json, "print one JSON object");
  infoCommand->add_option("package", infoPackage, "the package")->required();
  infoCommand->callback([&] { command = [&] { return InfoCommand(infoPackage, json); }; });

  std::string listPackage;
  bool listJson = false;
  CLI::App* listCommand = app.add_subcommand("list", "list every entry of a package (multi-volume sets too)");
  listCommand->alias("l");
  listCommand->add_flag("--json", listJson, "print one JSON object");
  listCommand->add_option("package", listPackage, "the package")->required();
  listCommand->callback([&] { command = [&] { return ListCommand(listPackage, listJson); }; });

  ExtractOptions extract;
  std::string overwrite;
  CLI::App* extractCommand = app.add_subcommand("extract", "extract a package (multi-volume sets too)");
  extractCommand->add_option("-d,--destination", extract.destination, "the folder to extract to (default: the current one)");
  extractCommand->add_option("-p,--password", extract.password, "the password of encrypted entries (or KSFX_PASSWORD)");
  extractCommand->add_option("--overwrite", overwrite, "replace existing files: ask, all or none")
      ->check(CLI::IsMember({"ask", "all", "none"}));
  extractCommand->add_flag("-q,--quiet", extract.quiet, "no progress bar");
  extractCommand->add_option("package", extract.package, "the package")->required();
  extractCommand->callback([&] {
    extract.overwrite = overwrite == "ask"    ? OverwriteMode::kAsk
                        : overwrite == "all"  ? OverwriteMode::kAll
                        : overwrite == "none" ? OverwriteMode::kNone
                                              : OverwriteMode::kPackage;
    command = [&] { return ExtractCommand(extract); };
  });

  std::string testPackage, testPassword;
  CLI::App* testCommand = app.add_subcommand("test", "decode every entry and check its CRC-32, writing nothing");
  testCommand->add_option("-p,--password", testPassword, "the password of encrypted entries (or KSFX_PASSWORD)");
  testCommand->add_option("package", testPackage, "the package")->required();
  testCommand->callback([&] { command = [&] { return TestCommand(testPackage, testPassword); }; });

  app.add_subcommand("version", "print the version")->callback([&] {
    command = [&] {
      std::printf("%s\n", versionLine.c_str());
      return (int)kExitOk;
    };
  });

  std::vector<std::string> arguments = Utf8Arguments(argc, argv);
  app.name("ksfx");
  app.failure_message(OneLineParseError);
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // CLI11's order
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    if (code == 0) return 0;
    bool engineCommand = !arguments.empty() && (arguments[0] == "extract" || arguments[0] == "test");
    return engineCommand ? (int)kExitUsage : (int)kExitBadInput;
  }
  return command();
}
