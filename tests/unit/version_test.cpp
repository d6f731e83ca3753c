// The version ksfx shows, against the one the build set (passed to this test
// by CMake, not through ksfx's own version.h).
#include <string>

#include "support/fixtures.h"

namespace {

class VersionTest : public EngineTest {};

TEST_F(VersionTest, VersionFlagAndCommandPrintTheBuildsVersionAlone) {
  for (const char* args : {"--version", "version"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Shell("(cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " >stdout.txt 2>stderr.txt)"), 0);
    EXPECT_EQ(ReadFile(Path("stdout.txt")), "ksfx " KSFX_PROJECT_VERSION "\n");
    EXPECT_EQ(ReadFile(Path("stderr.txt")), "");
  }
}

TEST_F(VersionTest, HelpNamesTheVersionInItsFirstLine) {
  std::string output;
  ASSERT_EQ(Shell(Quote(KSFX_TOOL) + " --help", &output), 0);
  std::string first = output.substr(0, output.find('\n'));
  EXPECT_EQ(first.rfind("ksfx " KSFX_PROJECT_VERSION ":", 0), 0u) << first;
}

}  // namespace
