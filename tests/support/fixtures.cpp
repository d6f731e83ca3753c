/*
 * Gives each test a scratch folder below /tmp and the steps of a trial: write or generate content,
 * pack it, open the package, extract it and compare the result. The engine's run record, the
 * injected faults and the scripted front end are globals shared by all tests, so SetUp resets them
 * before a test body runs. A failed ASSERT_ inside a helper returns from that helper alone; the
 * caller goes on unless it checks for the failure. Paths enter shell commands through Quote.
 */
#include "support/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>

#include "core/packer.h"
#include "support/faults.h"
#include "support/scripted_ui.h"

void EngineTest::SetUp() {
  // mkdtemp writes the unique name over the X's, so this must be a writable array.
  char scratch[] = "/tmp/ksfx-test-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  dir = scratch;
  ResetRun();
  faults.Reset();
  ui.Reset();
}

void EngineTest::TearDown() {
  if (run.archiveFile >= 0) std::fprintf(stderr, "note: archive handle left open\n");
  // The chmod comes first because rm cannot empty a folder that lacks write permission, and
  // extraction may leave read-only entries.
  Shell("chmod -R u+w " + Quote(dir) + " && rm -rf " + Quote(dir));
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), (std::streamsize)content.size());
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A missing file reads as an empty string; use Exists to tell the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

int Shell(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  // -1 means that no shell could be started or that it ended by a signal; exit statuses are 0 to
  // 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string TestContent(size_t n, unsigned seed, bool text) {
  static const char* const words[] = {"kestrel ", "archive ", "volume ", "window ",
                                      "deflate ", "header ", "stub\n", "entry "};
  std::mt19937 random(seed);
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    if (text)
      out += words[random() % 8];
    else
      out += (char)(random() & 0xFF);
  }
  // The last word may overshoot: for n = 10 two words of 8 bytes give 16, cut back to 10 here.
  out.resize(n);
  return out;
}

void PackOrFail(const std::string& archive, const std::string& out, const std::string& folder,
                const std::string& caption, bool confirmOverwrite, uint64_t volumeSize) {
  PackOptions options;
  options.archive = archive;
  options.out = out;
  options.stub = KSFX_STUB;
  options.folder = folder;
  options.caption = caption;
  options.confirmOverwrite = confirmOverwrite;
  options.volumeSize = volumeSize;
  // The tests pack unsafe names, other methods and the like on purpose, to
  // see what the engine makes of them.
  options.force = true;
  std::string error;
  ASSERT_TRUE(Pack(options, error)) << error;
}

void PackVolumesOrFail(const std::string& archive, const std::string& out, uint64_t volumeSize,
                       bool confirmOverwrite) {
  PackOrFail(archive, out, "", "", confirmOverwrite, volumeSize);
}

void RunExtraction(const std::string& package, const std::string& destination) {
  OpenAsStub(package);
  ASSERT_LT(destination.size(), sizeof run.destination);
  std::strcpy(run.destination, EnginePath(destination).c_str());
  ASSERT_TRUE(ExtractInPackageFolder(package)) << "cannot return to the current folder";
}

// The script exits with 1 as soon as one wrong password opens an entry, which sends the loop round
// again for new random bytes. A command that fails ends the loop at once.
bool ZipRefusingWrongPasswords(const std::string& command, const std::string& archive,
                               const std::vector<std::string>& wrong) {
  // zipfile opens an encrypted entry only when the password passes its check.
  const char* script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for info in z.infolist():\n"
      "    for password in sys.argv[2:]:\n"
      "        if info.flag_bits & 1:\n"
      "            try:\n"
      "                z.open(info, pwd=password.encode())\n"
      "                sys.exit(1)\n"
      "            except RuntimeError:\n"
      "                pass\n";
  std::string check = "python3 -c " + Quote(script) + " " + Quote(archive);
  for (const std::string& password : wrong) check += " " + Quote(password);
  for (int i = 0; i < 8; i++) {
    // An archiver may add to an archive that exists, so each try starts without one.
    std::remove(archive.c_str());
    if (Shell(command) != 0) return false;
    if (Shell(check) == 0) return true;
  }
  return false;
}

std::string CompareWithZipfile(const std::string& archive, const std::string& folder,
                               const std::string& password) {
  std::string output;
  int status = Shell("python3 " + Quote(KSFX_SOURCE "/tests/support/compare_tree.py") + " " +
                         Quote(archive) + " " + Quote(folder) + " " + Quote(password),
                     &output);
  // A script that fails silently still yields a text, since an empty result means agreement.
  return status == 0 ? "" : output.empty() ? "compare_tree.py failed" : output;
}

void OpenAsStub(const std::string& package) {
  ASSERT_TRUE(OpenPackageAsStub(package)) << package << ": too long for run.modulePath";
}
