// Fuzz target: any bytes as a package, extracted and then tested the way
// the stub runs one. Each run must end, stay within its memory (the
// sanitizers), write nothing but plain files and folders, and those only
// below its destination, leave the volumes as they were, keep no file
// open, and in test mode write nothing at all.
//
// Input format: the bytes are cut at every "<volume>" into pieces, at most
// 16 (past that the delimiters stay in the last piece). Piece 1 is what
// follows the stub in the package file setup.exe: the settings block and
// the ZIP data; 65,536 zero bytes with "MZ" at 0 stand in for the stub.
// Piece k > 1 is what follows the prefix of volume file setup-k.exe: the
// continuation size (4 bytes), then archive bytes; an empty piece stands
// for a missing volume. The harness writes every volume tag: number k,
// more-volumes 1 unless the piece is the last.
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "package/package.h"
#include "package/run_state.h"
#include "package/zip_format.h"
#include "package_ui.h"
#include "platform/platform.h"

namespace {

const char kDelimiter[] = "<volume>";
const size_t kDelimiterSize = sizeof kDelimiter - 1;
const size_t kMaxInput = 65536;
const size_t kMaxVolumes = 16;
static_assert(kVolumeTagMore == kVolumeTagNumber + 2, "the tag is written in one piece");

// One volume file as the harness writes it.
struct Volume {
  std::string name;          // setup.exe, setup-2.exe, ...
  const uint8_t* bytes;      // the piece: what follows the stub or prefix
  size_t size;
  off_t fileSize;            // prefix and piece
};

void Require(bool condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "package_fuzzer: %s\n", what);
  abort();
}

std::string EnginePath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The folder of this process (under /dev/shm when there is one), made once
// and removed at exit. Each input's scratch folder is all it may hold: two
// fuzzing processes never share it.
std::string processFolder;
std::string scratch;         // processFolder/r: the volumes and out/
char startFolder[4096];      // the current folder, restored after each run

void RemoveProcessFolder() { rmdir(processFolder.c_str()); }

void MakeProcessFolder() {
  struct stat st;
  const char* temp = getenv("TMPDIR");
  std::string root = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm"
                     : temp && *temp                                     ? temp
                                                                         : "/tmp";
  processFolder = root + "/ksfx-fuzz-XXXXXX";
  Require(mkdtemp(&processFolder[0]) != nullptr, "cannot make a scratch folder");
  scratch = processFolder + "/r";
  Require(scratch.size() + 20 < (size_t)kPathSize, "the scratch folder's path is too long");
  Require(getcwd(startFolder, sizeof startFolder) != nullptr, "cannot read the current folder");
  atexit(RemoveProcessFolder);
}

std::vector<Volume> SplitIntoVolumes(const uint8_t* data, size_t size) {
  std::vector<Volume> volumes;
  size_t start = 0;
  for (;;) {
    size_t number = volumes.size() + 1;
    const void* cut = number < kMaxVolumes
                          ? memmem(data + start, size - start, kDelimiter, kDelimiterSize)
                          : nullptr;
    size_t end = cut ? (size_t)((const uint8_t*)cut - data) : size;
    Volume volume;
    volume.name = number == 1 ? "setup.exe" : "setup-" + std::to_string(number) + ".exe";
    volume.bytes = data + start;
    volume.size = end - start;
    volume.fileSize = (off_t)((number == 1 ? kStubSize : kVolumePrefixSize) + volume.size);
    volumes.push_back(volume);
    if (!cut) return volumes;
    start = end + kDelimiterSize;
  }
}

bool IsMissing(const Volume& volume, size_t number) { return number > 1 && volume.size == 0; }

// Writes the tag and the piece; the rest of the prefix is left a hole,
// which reads as zeros and costs no writing.
void WriteVolume(const Volume& volume, size_t number, bool more) {
  int file = open((scratch + "/" + volume.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(file >= 0, "cannot create a volume file");
  const uint8_t tag[3] = {(uint8_t)number, (uint8_t)(number >> 8), (uint8_t)more};
  off_t prefix = volume.fileSize - (off_t)volume.size;
  bool ok = (number > 1 || pwrite(file, "MZ", 2, 0) == 2) && pwrite(file, tag, 3, kVolumeTagNumber) == 3 &&
            (volume.size == 0 || pwrite(file, volume.bytes, volume.size, prefix) == (ssize_t)volume.size) &&
            ftruncate(file, volume.fileSize) == 0;
  close(file);
  Require(ok, "cannot write a volume file");
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.c_str());
  Require(folder != nullptr, "cannot list a folder");
  while (dirent* entry = readdir(folder))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(folder);
  return names;
}

int OpenHandles() { return (int)FolderNames("/proc/self/fd").size(); }

// Removes everything below path, which must be plain files and folders
// (a read-only folder is made writable first). The number removed.
int ClearFolder(const std::string& path) {
  chmod(path.c_str(), 0700);
  int removed = 0;
  for (const std::string& name : FolderNames(path)) {
    std::string child = path + "/" + name;
    struct stat st;
    Require(lstat(child.c_str(), &st) == 0, "a listed file is gone");
    if (S_ISDIR(st.st_mode)) {
      removed += ClearFolder(child);
      Require(rmdir(child.c_str()) == 0, "cannot remove a folder");
    } else {
      Require(S_ISREG(st.st_mode), "something other than a file or folder was made");
      Require(unlink(child.c_str()) == 0, "cannot remove a file");
    }
    removed++;
  }
  return removed;
}

// The scratch folder holds the volumes, unchanged in kind and length, and
// out/; the process folder holds the scratch folder alone.
void CheckNothingElseWritten(const std::vector<Volume>& volumes) {
  std::vector<std::string> names = FolderNames(scratch);
  size_t expected = 1;
  for (size_t i = 0; i < volumes.size(); i++) {
    if (IsMissing(volumes[i], i + 1)) continue;
    struct stat st;
    Require(lstat((scratch + "/" + volumes[i].name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_size == volumes[i].fileSize,
            "a volume file was changed");
    expected++;
  }
  struct stat st;
  Require(lstat((scratch + "/out").c_str(), &st) == 0 && S_ISDIR(st.st_mode), "out/ was changed");
  Require(names.size() == expected, "a file was written beside the volumes");
  names = FolderNames(processFolder);
  Require(names.size() == 1 && names[0] == "r", "a file was written beside the scratch folder");
}

// One run as the stub makes it: a fresh run record, the package opened,
// the destination set, every entry extracted (or checked), with the scratch
// folder as the current folder, since the volume chain looks there.
void RunPackage(bool verifyOnly) {
  ResetRun();
  BeginFuzzRun();
  strcpy(run.modulePath, EnginePath(scratch + "/setup.exe").c_str());
  Require(chdir(scratch.c_str()) == 0, "cannot enter the scratch folder");
  OpenPackage();
  strcpy(run.destination, EnginePath(scratch + "/out").c_str());
  run.verifyOnly = verifyOnly;
  if (run.archiveFile != kInvalidHandle) ExtractAll();
  Require(chdir(startFolder) == 0, "cannot return to the current folder");
  if (run.archiveFile != kInvalidHandle) PlatformClose(run.archiveFile);
  run.archiveFile = kInvalidHandle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  if (processFolder.empty()) MakeProcessFolder();

  std::vector<Volume> volumes = SplitIntoVolumes(data, size);
  Require(mkdir(scratch.c_str(), 0700) == 0, "cannot make the scratch folder");
  for (size_t i = 0; i < volumes.size(); i++)
    if (!IsMissing(volumes[i], i + 1)) WriteVolume(volumes[i], i + 1, i + 1 < volumes.size());
  Require(mkdir((scratch + "/out").c_str(), 0700) == 0, "cannot make out/");

  for (int verifyOnly = 0; verifyOnly <= 1; verifyOnly++) {
    int handles = OpenHandles();
    RunPackage(verifyOnly);
    Require(OpenHandles() == handles, "a file handle was left open");
    CheckNothingElseWritten(volumes);
    int written = ClearFolder(scratch + "/out");
    Require(!verifyOnly || written == 0, "test mode wrote below the destination");
  }

  ClearFolder(scratch);
  Require(rmdir(scratch.c_str()) == 0, "cannot remove the scratch folder");
  return 0;
}
