// ksfx: makes packages and reads them the way the stub does.
#include <CLI/CLI.hpp>
#include <fstream>
#include <functional>
#include <sstream>

#include "commands.h"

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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ksfx: makes Kestrune self-extracting packages and reads them"};
  app.require_subcommand(1);
  std::function<int()> command;

  PackOptions pack;
  std::string descriptionFile;
  CLI::App* packCommand = app.add_subcommand("pack", "make a package from a ZIP archive");
  packCommand->add_option("--caption", pack.caption, "title of the Welcome page (79 characters)");
  CLI::Option* text = packCommand->add_option(
      "--description", pack.description, "text of the Welcome page (999 characters)");
  packCommand->add_option("--description-file", descriptionFile, "read the description from FILE")
      ->excludes(text);
  packCommand->add_option("--folder", pack.folder, "proposed destination folder (259 characters)");
  packCommand->add_option("--launch", pack.launch, "opened through the shell on Finish (319 characters)");
  packCommand->add_flag("--confirm-overwrite", pack.confirmOverwrite, "ask before replacing files");
  packCommand->add_option("--stub", pack.stub, "the stub to use (default: the one of this build)");
  packCommand->add_option("-o,--output", pack.out, "the package to write")->required();
  packCommand->add_option("archive", pack.archive, "the ZIP archive to pack")->required();
  packCommand->callback([&] {
    command = [&] {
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

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : (int)kExitBadInput;
  }
  return command();
}
