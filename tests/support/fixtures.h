// What the tests share: a scratch folder per test, files in and out, real
// archivers run at test time, packages made with the packer, and a fresh
// run record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine_run.h"
#include "package/run_state.h"

// A test with its own scratch folder (removed afterwards), a fresh run
// record, no faults and a fresh scripted front end.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A path inside the scratch folder.
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Runs a shell command; gives its exit status and, in output, what it printed
// on stdout and stderr.
int Shell(const std::string& command, std::string* output = nullptr);
// Quotes text for the shell.
std::string Quote(const std::string& text);

// Deterministic content of n bytes: text-like when text is set, else bytes
// from a seeded generator.
std::string TestContent(size_t n, unsigned seed, bool text);

// Packs archive into out with the stub of this build and the given strings
// (volumes of volumeSize bytes, unless 0); fails the test on error.
void PackOrFail(const std::string& archive, const std::string& out,
                const std::string& folder = "", const std::string& caption = "",
                bool confirmOverwrite = false, uint64_t volumeSize = 0);

// Opens package (a full path) as the stub would (OpenPackageAsStub); fails
// the test when its path does not fit.
void OpenAsStub(const std::string& package);

// Packs archive with the given volume size (0: single volume) into out.
void PackVolumesOrFail(const std::string& archive, const std::string& out, uint64_t volumeSize,
                       bool confirmOverwrite = false);

// Runs the whole extraction as the stub does: opens package, sets the
// destination, and calls ExtractAll with the package's folder as the
// current folder (ExtractInPackageFolder); the open volume is closed
// afterwards.
void RunExtraction(const std::string& package, const std::string& destination);

// Runs command, a shell command that writes the traditionally encrypted ZIP
// archive archive, until none of the wrong passwords passes the one-byte
// check of any entry (zip -e begins each entry with random bytes: a wrong
// password passes once in 256 archives). False when eight tries do not.
bool ZipRefusingWrongPasswords(const std::string& command, const std::string& archive,
                               const std::vector<std::string>& wrong);

// Compares the tree below folder with what Python's zipfile makes of
// archive (contents, DOS times as local time, the read-only attribute, no
// other files). Empty when they agree, else the differences.
std::string CompareWithZipfile(const std::string& archive, const std::string& folder,
                               const std::string& password = "");
