// Packing again under the name of an earlier, larger set: the volumes the
// new set does not reach are removed, so that no set mixes two packs, and
// nothing else beside them is touched.
#include <dirent.h>
#include <set>

#include "support/fixtures.h"

namespace {

class RepackTest : public EngineTest {
 protected:
  // Runs ksfx with args in the scratch folder; the exit code, with what it
  // printed in *output.
  int Ksfx(const std::string& args, std::string* output) {
    return Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args + " < /dev/null", output);
  }
  // Zips files of the given sizes (stored, so that their sizes tell the
  // volumes) into archive; file names carry the prefix.
  void Archive(const std::string& archive, const std::string& prefix, const std::vector<size_t>& sizes) {
    std::string names;
    for (size_t i = 0; i < sizes.size(); i++) {
      std::string name = prefix + std::to_string(i) + ".bin";
      WriteFile(Path(name), TestContent(sizes[i], (unsigned)i + 7, false));
      names += " " + name;
    }
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && zip -q -0 " + archive + names), 0);
  }
  // The names of the .exe files of the scratch folder, sorted.
  std::set<std::string> Packages() {
    std::set<std::string> names;
    DIR* folder = opendir(dir.c_str());
    for (dirent* e = folder ? readdir(folder) : nullptr; e; e = readdir(folder)) {
      std::string name = e->d_name;
      if (name.size() > 4 && (name.substr(name.size() - 4) == ".exe" || name.substr(name.size() - 4) == ".EXE"))
        names.insert(name);
    }
    if (folder) closedir(folder);
    return names;
  }
};

TEST_F(RepackTest, ASmallerSetLeavesNoVolumeOfTheLargerOneAndSparesOtherFiles) {
  Archive("old.zip", "old", {100000, 100000, 100000, 100000});
  Archive("new.zip", "new", {100000});
  std::string output;
  // Beside the set: a volume of another package, a copy of a volume under a
  // name the packer never gives, a file shaped like a volume's name that is
  // none, and (POSIX names tell case) a volume copy in capitals.
  const std::set<std::string> others = {"other-3.exe", "pkg-03.exe", "pkg-9.exe", "PKG-4.EXE"};
  struct Case {
    const char* what;
    const char* options;               // of the second pack
    std::set<std::string> set;         // the files of the new set
  } cases[] = {
      {"two volumes", "--volume-size 120k", {"pkg.exe", "pkg-2.exe"}},
      {"a single-volume package", "", {"pkg.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && rm -f *.exe *.EXE"), 0);
    for (const char* out : {"other.exe", "pkg.exe"})
      ASSERT_EQ(Ksfx("pack --stub " + Quote(KSFX_STUB) + " --volume-size 120k -o " + out + " old.zip", &output), 0)
          << output;
    ASSERT_TRUE(Exists(Path("pkg-5.exe")));
    ASSERT_EQ(Shell("cd " + Quote(dir) + " && cp pkg-3.exe pkg-03.exe && cp pkg-4.exe PKG-4.EXE && "
                    "echo 'not a volume' > pkg-9.exe && find . -name 'other*.exe' ! -name other-3.exe -delete"),
              0);
    std::set<std::string> oldSet;
    for (const std::string& name : Packages())
      if (!others.count(name)) oldSet.insert(name);

    EXPECT_EQ(Ksfx("pack --stub " + Quote(KSFX_STUB) + " " + c.options + " -o pkg.exe new.zip", &output), 0)
        << output;
    std::set<std::string> expected = c.set;
    expected.insert(others.begin(), others.end());
    EXPECT_EQ(Packages(), expected);
    // The pack names each volume it removed.
    for (const std::string& name : oldSet) {
      if (!c.set.count(name)) {
        EXPECT_NE(output.find("removed " + name), std::string::npos) << name << "\n" << output;
      }
    }

    // The new set reads whole, and holds only the new entries.
    EXPECT_EQ(Ksfx("test pkg.exe", &output), 0) << output;
    EXPECT_EQ(Ksfx("list pkg.exe", &output), 0) << output;
    EXPECT_NE(output.find("new0.bin"), std::string::npos) << output;
    EXPECT_EQ(output.find("old"), std::string::npos) << output;
  }
}

}  // namespace
