// The packer: stub + settings block + archive, every stored offset made
// absolute in the package file.
#include "packer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ansi.h"
#include "package/zip_format.h"
#include "platform/platform.h"
#include "zip_archive.h"

namespace {

struct SettingString {
  const char* what;
  const std::string* text;
  size_t room;                   // characters, NUL excluded
};

void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string DefaultStubPath() {
  char self[260];
  PlatformModulePath(self);
  std::string folder(self);
  size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  for (const char* candidate : {"/ksfx-stub.exe", "/../win32/ksfx-stub.exe"})
    if (FileExists(folder + candidate)) return folder + candidate;
  return "";
}

bool Pack(const PackOptions& options, std::string& error) {
  // The settings block: both flags, then the four strings in ANSI.
  const SettingString strings[] = {
      {"--folder", &options.folder, 259},
      {"--launch", &options.launch, 319},
      {"--caption", &options.caption, 79},
      {"--description", &options.description, 999},
  };
  std::vector<uint8_t> settings = {(uint8_t)(options.confirmOverwrite ? 1 : 0), 0};
  for (const SettingString& s : strings) {
    std::string ansi;
    if (!Utf8ToAnsi(*s.text, ansi, error)) {
      error = std::string(s.what) + ": " + error;
      return false;
    }
    if (ansi.find('\0') != std::string::npos) {
      error = std::string(s.what) + " holds a NUL character";
      return false;
    }
    if (ansi.size() > s.room) {
      error = std::string(s.what) + " is " + std::to_string(ansi.size()) +
              " characters long; it has room for " + std::to_string(s.room);
      return false;
    }
    settings.insert(settings.end(), ansi.begin(), ansi.end());
    settings.push_back(0);
  }

  std::string stubPath = options.stub.empty() ? DefaultStubPath() : options.stub;
  std::vector<uint8_t> stub;
  if (stubPath.empty()) {
    error = "no stub found beside ksfx; build it (make build) or name one with --stub";
    return false;
  }
  if (!ReadFile(stubPath, stub)) {
    error = "cannot read the stub " + stubPath;
    return false;
  }
  if (stub.size() != (size_t)kStubSize) {
    error = "the stub " + stubPath + " is " + std::to_string(stub.size()) +
            " bytes; a stub is exactly " + std::to_string(kStubSize);
    return false;
  }

  ZipArchive archive;
  if (!ReadZipArchive(options.archive, archive, error)) return false;

  // The archive proper (from where its offsets count) follows the settings,
  // so every stored offset moves by the data start.
  const uint64_t dataStart = (uint64_t)kStubSize + settings.size();
  std::vector<uint8_t> zip(archive.bytes.begin() + (long)archive.preamble, archive.bytes.end());
  if (dataStart + zip.size() > (uint64_t)INT32_MAX) {
    error = "the package would be larger than 2 GiB, which the stub cannot read";
    return false;
  }
  for (const CentralRecord& record : archive.entries)
    WriteLe32(&zip[record.at - archive.preamble + kCentralLocalHeaderOffset],
              (uint32_t)(record.localOffset + dataStart));
  size_t end = archive.endRecord - archive.preamble;
  WriteLe32(&zip[end + kEndDirectoryOffset], ReadLe32(&zip[end + kEndDirectoryOffset]) + (uint32_t)dataStart);

  // Volume tag of a single-volume package: number 1, no more volumes.
  stub[kVolumeTagNumber] = 1;
  stub[kVolumeTagNumber + 1] = 0;
  stub[kVolumeTagMore] = 0;

  // Write beside OUT, then rename: a failure leaves no OUT at all.
  std::string temporary = options.out + ".ksfx-partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write((const char*)stub.data(), (std::streamsize)stub.size());
    out.write((const char*)settings.data(), (std::streamsize)settings.size());
    out.write((const char*)zip.data(), (std::streamsize)zip.size());
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      error = "cannot write " + options.out;
      return false;
    }
  }
  if (std::rename(temporary.c_str(), options.out.c_str()) != 0) {
    std::remove(temporary.c_str());
    error = "cannot write " + options.out;
    return false;
  }
  chmod(options.out.c_str(), 0755);
  return true;
}
