// ksfx pack: the command around the packer. A ZIP archive (one input
// named *.zip or holding a ZIP archive's records) is packed as it is; files
// and folders first become one in memory.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "core/ansi.h"
#include "commands.h"
#include "core/folder_scan.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "printable.h"
#include "core/zip_archive.h"
#include "frontend/launch_command.h"

namespace {

// Whether the name ends in ".zip", in any case.
bool ZipName(const std::string& path) {
  return path.size() >= 4 && FoldCase(path.substr(path.size() - 4)) == FoldCase(".zip");
}

// Whether path is a file that begins as a ZIP archive (a local header, or
// the end record of an empty archive), or holds an end record in its last
// 65,557 bytes (a ZIP archive with something in front, a package).
bool LooksLikeZip(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  uint8_t head[4] = {};
  if (!in.read((char*)head, 4)) return false;
  if (ReadLe32(head) == ZipSignature(kLocalKind) || ReadLe32(head) == ZipSignature(kEndKind)) return true;
  const std::streamoff span = (std::streamoff)kEndSearchSpan;
  std::streamoff start = st.st_size > span ? st.st_size - span : 0;
  std::vector<uint8_t> tail((size_t)(st.st_size - start));
  in.seekg(start);
  if (!in.read((char*)tail.data(), (std::streamsize)tail.size())) return false;
  size_t at;
  return FindEndRecord(tail.data(), tail.size(), at);
}

// SOURCE_DATE_EPOCH, when set: the latest time an entry may carry. False
// when it is set to no number of seconds.
bool TimeCeiling(int64_t& ceiling) {
  const char* text = PlatformGetEnv("SOURCE_DATE_EPOCH");
  ceiling = -1;
  if (!text || !*text) return true;
  char* end = nullptr;
  long long seconds = std::strtoll(text, &end, 10);
  if (*end || seconds < 0) return false;
  ceiling = seconds;
  return true;
}

// Whether program names one of the entries (as Windows compares names).
bool NamesAnEntry(const std::string& program, const std::vector<std::string>& names) {
  std::string wanted = program;
  for (char& c : wanted)
    if (c == '\\') c = '/';
  wanted = FoldCase(wanted);
  for (const std::string& name : names)
    if (FoldCase(name) == wanted) return true;
  return false;
}

// The program of a launch command (frontend/launch_command.h).
std::string LaunchProgram(const std::string& launch) {
  std::string program(launch.size() + 1, '\0');
  SplitLaunchCommand(launch.c_str(), &program[0], (int)program.size());
  program.resize(std::strlen(program.c_str()));
  return program;
}

int Refuse(const std::string& reason, int code) {
  std::fprintf(stderr, "ksfx pack: %s\n", Printable(reason).c_str());
  return code;
}

// The options of files and folders checked and completed from the
// environment: SOURCE_DATE_EPOCH, KSFX_PASSWORD in ANSI, the package's own
// files left out of the scan. Else the exit code, said on stderr.
int TakeFilesOptions(PackOptions& options) {
  FolderPackOptions& files = options.files;
  std::string error;
  if (!TimeCeiling(files.scan.timeCeiling))
    return Refuse("SOURCE_DATE_EPOCH is not a number of seconds since 1970", kExitUsage);
  // AES takes the password in UTF-8, as given; the traditional cipher in
  // the ANSI bytes that the stub's password box gives.
  const char* password = files.password.empty() ? PlatformGetEnv("KSFX_PASSWORD") : files.password.c_str();
  if (password && *password && files.encryption != Encryption::kZipCrypto) files.password = password;
  if (password && *password && files.encryption == Encryption::kZipCrypto &&
      !Utf8ToAnsi(password, files.password, error))
    return Refuse("the password: " + error, kExitUsage);
  std::vector<std::string> skipped = EarlierVolumes(options.out);
  skipped.push_back(options.out);
  skipped.push_back(options.out + ".ksfx-partial");
  skipped.push_back(options.out + kArchiveSuffix);
  for (const std::string& skip : skipped) files.scan.skip.push_back(std::filesystem::u8path(skip));
  return kExitOk;
}

// Says why Pack refused: one line for each entry the archive was refused
// for, then the reason.
int RefusePack(const std::string& error) {
  for (size_t start = 0, end; start < error.size(); start = end + 1) {
    end = error.find('\n', start);
    if (end == std::string::npos) end = error.size();
    Refuse(error.substr(start, end - start), kExitBadInput);
  }
  return kExitBadInput;
}

// The folder the stub will propose for the package: its own, else TEMP (as
// this system has it), else C:\, with the separator that goes before a name.
std::string ProposedFolder(const PackOptions& options) {
  const char* temp = PlatformGetEnv("TEMP");
  std::string folder = !options.folder.empty() ? options.folder : temp && *temp ? temp : "C:\\";
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

// The warnings of a pack that went through.
void Warn(const PackOptions& options, const PackReport& report) {
  for (const std::string& line : report.warnings)
    std::fprintf(stderr, "ksfx pack: warning: %s (packed all the same)\n", Printable(line).c_str());
  // The stub fails an entry whose path would be longer than 259 characters.
  const std::string folder = ProposedFolder(options);
  for (const std::string& name : report.names)
    if (folder.size() + name.size() >= (size_t)kPathSize)
      std::fprintf(stderr,
                   "ksfx pack: warning: %s is too long to be extracted into %s (%zu characters, more than %d; "
                   "packed all the same)\n",
                   Printable(name).c_str(), Printable(folder).c_str(), folder.size() + name.size(),
                   kPathSize - 1);
  for (const std::string& name : report.removed)
    std::fprintf(stderr, "ksfx pack: removed %s, a volume left by an earlier pack of %s\n", name.c_str(),
                 options.out.c_str());
  if (options.launch.empty() || options.launchExternal) return;
  std::string program = LaunchProgram(options.launch);
  if (NamesAnEntry(program, report.names)) return;
  // A name with a blank, given without quotes, is a program and its arguments.
  if (program != options.launch && NamesAnEntry(options.launch, report.names))
    std::fprintf(stderr,
                 "ksfx pack: warning: --launch %s runs %s with arguments; to open the entry \"%s\", put its "
                 "name in double quotes\n",
                 Printable(options.launch).c_str(), Printable(program).c_str(), Printable(options.launch).c_str());
  else
    std::fprintf(stderr,
                 "ksfx pack: warning: --launch %s names no entry of the archive (--launch-external: a program "
                 "of the system)\n",
                 Printable(program).c_str());
}

// The closing line: "made setup.exe: 3 entries, 350,000 bytes packed into
// 120,000 bytes", with ", 4 volumes" after the name of a set.
void SayWhatWasMade(const PackOptions& options, const PackReport& report) {
  size_t entries = report.names.size();
  std::string volumes = report.volumes > 1 ? ", " + std::to_string(report.volumes) + " volumes" : "";
  std::printf("made %s%s: %zu %s, %s bytes packed into %s bytes\n", options.out.c_str(), volumes.c_str(), entries,
              entries == 1 ? "entry" : "entries", Grouped((long long)report.entriesSize).c_str(),
              Grouped((long long)report.packageSize).c_str());
}

}  // namespace

int PackCommand(const PackOptions& given, bool quiet) {
  PackOptions options = given;
  std::string error;
  if (options.temp && options.launch.empty())
    return Refuse("--temp needs --launch: the program to run in the package's folder under TEMP", kExitUsage);
  bool zip = options.inputKind == InputKind::kZip ||
             (options.inputKind == InputKind::kAuto && options.inputs.size() == 1 &&
              (ZipName(options.inputs[0]) || LooksLikeZip(options.inputs[0])));
  if (zip && options.inputs.size() != 1) return Refuse("--zip takes one ZIP archive", kExitUsage);
  PackReport report;
  bool packed;
  if (zip) {
    if (!options.filesOnly.empty())
      return Refuse(options.filesOnly + " applies to files and folders, not to a ZIP archive, which is packed as it is",
                    kExitUsage);
    options.archive = options.inputs[0];
    packed = Pack(options, error, &report);
  } else {
    if (int refused = TakeFilesOptions(options)) return refused;
    // The archive goes to a file beside the package, which is made of it
    // and then takes its place.
    const std::string archive = options.out + kArchiveSuffix;
    bool made = MakeFolderArchive(options.inputs, options.files, archive, options.out, error);
    if (options.files.progress) options.files.progress(PackProgress());   // clears the bar
    if (!made) return Refuse(error, kExitBadInput);
    packed = Pack(options, archive, error, &report);
    std::remove(archive.c_str());
  }
  if (!packed) return RefusePack(error);
  Warn(options, report);
  if (!quiet) SayWhatWasMade(options, report);
  return kExitOk;
}
