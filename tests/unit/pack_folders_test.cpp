// ksfx pack of files and folders, run as a user runs it: the archive it
// writes read back by Info-ZIP unzip, 7-Zip, bsdtar, Python's zipfile and
// ksfx extract; its determinism; what it refuses; and the scanner's own
// rules.
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/folder_pack.h"
#include "core/folder_scan.h"
#include "support/fixtures.h"
#include "support/seven_zip.h"

namespace {

class PackFoldersTest : public EngineTest {
 protected:
  int Ksfx(const std::string& args, std::string* output = nullptr) {
    return Shell("cd " + Quote(dir) + " && " + Quote(KSFX_TOOL) + " " + args, output);
  }

  // Runs python3 code (with zipfile imported) in the scratch folder; gives
  // what it printed.
  std::string Python(const std::string& code) {
    WriteFile(Path("check.py"), "import zipfile, sys, os\n" + code);
    std::string output;
    EXPECT_EQ(Shell("cd " + Quote(dir) + " && python3 check.py", &output), 0) << output;
    return output;
  }

  // Every entry of package as "name method size date_time flags attributes", one a line.
  std::string Entries(const std::string& package) {
    return Python("for i in zipfile.ZipFile('" + package + "').infolist():\n"
                  "    print(i.filename, i.compress_type, i.file_size, i.date_time, hex(i.flag_bits),"
                  " hex(i.external_attr))\n");
  }

  // A tree with every kind of entry: nested and empty folders, UTF-8
  // names, a read-only file, dotfiles, empty files, text, and (when big)
  // 20 MB of random bytes; every time on an even second, as DOS keeps it.
  void MakeTree(bool big) {
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("tree/a/b/c")) + " " + Quote(Path("tree/empty/deeper")) + " " + Quote(Path("tree/a/.config")) + " " +
                    Quote(Path("tree/\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC"))),
              0);
    WriteFile(Path("tree/readme.txt"), TestContent(30000, 1, true));
    WriteFile(Path("tree/a/b/c/deep.bin"), TestContent(5000, 2, false));
    WriteFile(Path("tree/a/zero"), "");
    WriteFile(Path("tree/.hidden"), "dot\n");
    WriteFile(Path("tree/\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC/\xE6\x97\xA5\xE6\x9C\xAC.txt"),
              "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\n");
    WriteFile(Path("tree/\xF0\x9F\x98\x80 smile.txt"), TestContent(2000, 3, true));
    WriteFile(Path("tree/locked.txt"), "read only\n");
    if (big) WriteFile(Path("tree/random.bin"), TestContent(20 * 1024 * 1024, 4, false));
    ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && find . -exec touch -h -d '2021-05-06 07:08:10' {} + && "
                    "chmod a-w locked.txt"),
              0);
  }
};

TEST_F(PackFoldersTest, EveryKindOfEntryReadsBackTheSameInUnzipZipfileAndKsfxExtract) {
  MakeTree(true);
  std::string output;
  ASSERT_EQ(Ksfx("pack -q -o out.exe tree", &output), 0) << output;
  EXPECT_EQ(output, "");

  ASSERT_EQ(Shell("unzip -t " + Quote(Path("out.exe")), &output), 0) << output;
  EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
  EXPECT_EQ(output.find("warning"), std::string::npos) << output;
  // zipfile against the tree itself: bytes, names, DOS times, read-only,
  // every folder (the empty ones too), nothing else.
  EXPECT_EQ(CompareWithZipfile(Path("out.exe"), Path("tree")), "");
  ASSERT_EQ(Ksfx("extract -q -d back out.exe", &output), 0) << output;
  EXPECT_EQ(CompareWithZipfile(Path("out.exe"), Path("back")), "");
  EXPECT_EQ(Shell("diff -r " + Quote(Path("tree")) + " " + Quote(Path("back")), &output), 0) << output;

  // Names in byte order, '/' for folders, bit 11 exactly where a name is
  // not ASCII, the folder attribute on folders, the 20 MB of random bytes
  // stored, the text deflated.
  std::string entries = Entries("out.exe");
  EXPECT_EQ(entries,
            ".hidden 0 4 (2021, 5, 6, 7, 8, 10) 0x0 0x0\n"
            "a/ 0 0 (2021, 5, 6, 7, 8, 10) 0x0 0x10\n"
            "a/.config/ 0 0 (2021, 5, 6, 7, 8, 10) 0x0 0x10\n"
            "a/b/ 0 0 (2021, 5, 6, 7, 8, 10) 0x0 0x10\n"
            "a/b/c/ 0 0 (2021, 5, 6, 7, 8, 10) 0x0 0x10\n"
            "a/b/c/deep.bin 0 5000 (2021, 5, 6, 7, 8, 10) 0x0 0x0\n"
            "a/zero 0 0 (2021, 5, 6, 7, 8, 10) 0x0 0x0\n"
            "empty/ 0 0 (2021, 5, 6, 7, 8, 10) 0x0 0x10\n"
            "empty/deeper/ 0 0 (2021, 5, 6, 7, 8, 10) 0x0 0x10\n"
            "locked.txt 0 10 (2021, 5, 6, 7, 8, 10) 0x0 0x1\n"
            "random.bin 0 20971520 (2021, 5, 6, 7, 8, 10) 0x0 0x0\n"
            "readme.txt 8 30000 (2021, 5, 6, 7, 8, 10) 0x0 0x0\n"
            "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC/ 0 0 (2021, 5, 6, 7, 8, 10) 0x800 0x10\n"
            "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC/\xE6\x97\xA5\xE6\x9C\xAC.txt 0 16 "
            "(2021, 5, 6, 7, 8, 10) 0x800 0x0\n"
            "\xF0\x9F\x98\x80 smile.txt 8 2000 (2021, 5, 6, 7, 8, 10) 0x800 0x0\n");
}

// Names beyond ASCII as every general reader shows and writes them: each
// command prints the names it reads in out.exe (or writes below unzipped/),
// one a line, folders with or without their trailing '/'. Debian's unzip
// reads the name of an entry made on DOS in the OEM code page even when it
// is marked as UTF-8, unless the Unicode Path field gives it.
TEST_F(PackFoldersTest, NamesBeyondAsciiReadTheSameInEveryArchiver) {
  MakeTree(false);
  ASSERT_EQ(Ksfx("pack -q -o out.exe tree"), 0);
  std::string expected;
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && find . -mindepth 1 | sed 's|^\\./||' | LC_ALL=C sort",
                  &expected),
            0);
  struct Reader {
    const char* what;
    std::string names;   // a shell command run in the scratch folder
  } readers[] = {
      {"unzip -l", "unzip -l out.exe | sed -n 's/^ *[0-9]\\+  [0-9-]\\+ [0-9:]\\+   //p'"},
      {"unzip writing", "unzip -q out.exe -d unzipped && cd unzipped && find . -mindepth 1 | sed 's|^\\./||'"},
      {"7-Zip", SevenZip() + " l -tzip -slt -ba out.exe | sed -n 's/^Path = //p'"},
      {"bsdtar", "bsdtar -tf out.exe"},
      {"zipfile", "python3 -c 'import zipfile; print(*zipfile.ZipFile(\"out.exe\").namelist(), sep=\"\\n\")'"},
  };
  for (const Reader& reader : readers) {
    std::string got;
    Shell("cd " + Quote(dir) + " && export LC_ALL=C.UTF-8 && (" + reader.names +
              ") 2>&1 | sed 's|/$||' | LC_ALL=C sort",
          &got);
    EXPECT_EQ(got, expected) << reader.what;
  }
}

TEST_F(PackFoldersTest, FilesAndFoldersTogetherAndTheHiddenAttribute) {
  MakeTree(false);
  WriteFile(Path("extra.txt"), "beside the tree\n");
  ASSERT_EQ(Ksfx("pack -q --hidden-dotfiles -o out.exe extra.txt tree/a"), 0);
  // A file under its base name; a folder's contents without the folder's name.
  EXPECT_EQ(Python("for i in zipfile.ZipFile('out.exe').infolist(): print(i.filename, hex(i.external_attr))\n"),
            ".config/ 0x12\nb/ 0x10\nb/c/ 0x10\nb/c/deep.bin 0x0\nextra.txt 0x0\nzero 0x0\n");
}

TEST_F(PackFoldersTest, SameInputGivesSameBytesAndSourceDateEpochCapsTheTimes) {
  MakeTree(false);
  ASSERT_EQ(Ksfx("pack -q -j 1 -o one.exe tree"), 0);
  ASSERT_EQ(Ksfx("pack -q -j 7 -o seven.exe tree"), 0);
  EXPECT_EQ(ReadFile(Path("one.exe")), ReadFile(Path("seven.exe")));

  // 2020-01-01 00:00:00 UTC: before the tree's times, which all take it; a
  // file older than it keeps its own (odd seconds go down to the even).
  ASSERT_EQ(Shell("touch -d '2019-03-04 05:06:07 UTC' " + Quote(Path("tree/readme.txt"))), 0);
  ASSERT_EQ(Ksfx("pack -q --utc -o epoch.exe tree"), 0);
  std::string times = Python("print(sorted(set((i.filename == 'readme.txt', i.date_time)"
                             " for i in zipfile.ZipFile('epoch.exe').infolist())))\n");
  EXPECT_NE(times.find("(False, (2021, 5, 6"), std::string::npos) << times;
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && SOURCE_DATE_EPOCH=1577836800 " + Quote(KSFX_TOOL) +
                  " pack -q --utc -o epoch.exe tree"),
            0);
  times = Python("print(sorted(set((i.filename == 'readme.txt', i.date_time)"
                 " for i in zipfile.ZipFile('epoch.exe').infolist())))\n");
  EXPECT_EQ(times, "[(False, (2020, 1, 1, 0, 0, 0)), (True, (2019, 3, 4, 5, 6, 6))]\n");
  // Touched again, the tree still packs to the same bytes under the epoch.
  std::string first = ReadFile(Path("epoch.exe"));
  ASSERT_EQ(Shell("touch " + Quote(Path("tree/a/zero")) + " " + Quote(Path("tree/.hidden"))), 0);
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && SOURCE_DATE_EPOCH=1577836800 " + Quote(KSFX_TOOL) +
                  " pack -q --utc -o epoch.exe tree"),
            0);
  EXPECT_EQ(ReadFile(Path("epoch.exe")), first);
}

TEST_F(PackFoldersTest, WhatTheStubCouldNotWriteBackIsRefusedByName) {
  struct Case {
    const char* what;
    std::string make;      // shell commands run in the scratch folder, making in/
    std::string options;
    const char* message;   // part of the one-line error
    int code;
  } cases[] = {
      {"a symbolic link", "ln -s readme.txt in/link", "", "link is a symbolic link", 2},
      {"a link to a folder that holds it", "ln -s .. in/sub/up", "--follow-links",
       "inside itself through a symbolic link", 2},
      {"a reserved device name", "touch in/sub/CON.txt", "", "sub/CON.txt would not be extracted", 2},
      {"a numbered device", "touch in/lpt1", "", "lpt1 would not be extracted", 2},
      {"a drive colon", "touch in/c:x", "", "c:x would not be extracted", 2},
      {"a name of dots", "touch in/sub/...", "", "sub/... would not be extracted", 2},
      {"a control character", "touch \"$(printf 'in/bell\\a')\"", "", "would not be extracted", 2},
      {"a name that is not UTF-8", "touch \"$(printf 'in/caf\\351')\"", "", "is not UTF-8", 2},
      {"ASCII case", "touch in/README.TXT", "", "README.TXT and readme.txt differ only in case", 2},
      {"Greek case", "touch in/sub/$(printf '\\316\\221').txt in/sub/$(printf '\\316\\261').txt", "",
       "differ only in case", 2},
      {"folder and file by case", "mkdir in/Sub", "", "Sub/ and sub/ differ only in case", 2},
      // Case by Unicode's folding, in every script.
      {"Polish case", "touch in/$(printf '\\305\\201') in/$(printf '\\305\\202')", "", "differ only in case", 2},
      {"fullwidth case", "touch in/$(printf '\\357\\274\\241') in/$(printf '\\357\\275\\201')", "",
       "differ only in case", 2},
      {"Deseret case", "touch in/$(printf '\\360\\220\\220\\200') in/$(printf '\\360\\220\\220\\250')", "",
       "differ only in case", 2},
      {"a trailing dot", "touch in/trail.", "", "trail. would not be extracted", 2},
      {"a trailing space", "touch 'in/sub/blank '", "", "sub/blank  would not be extracted", 2},
      {"a folder ending in a dot", "mkdir in/dir. && touch in/dir./f", "", "dir./ would not be extracted", 2},
      {"a character Windows refuses", "touch 'in/what?'", "", "what? would not be extracted", 2},
      {"a pipe", "touch 'in/a|b'", "", "a|b would not be extracted", 2},
      {"a backslash", "touch 'in/a\\b'", "", "holds a '\\', which Windows takes for a separator", 2},
      {"the same name from two inputs", "mkdir other && touch other/readme.txt", "other",
       "readme.txt comes from two inputs", 2},
      {"a missing input", "", "missing", "cannot open missing", 2},
      {"a device", "", "/dev/null", "neither a file nor a folder", 2},
      {"compression options on a ZIP archive", "zip -qr in.zip in", "--level 3 --zip", "--level applies to files", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("in")) + " " + Quote(Path("other")) + " && mkdir -p " +
                    Quote(Path("in/sub")) + " && touch " + Quote(Path("in/readme.txt"))),
              0);
    if (!c.make.empty()) {
      ASSERT_EQ(Shell("cd " + Quote(dir) + " && " + c.make), 0);
    }
    std::string output;
    std::string input = c.options == "--level 3 --zip" ? "in.zip" : "in";
    EXPECT_EQ(Ksfx("pack -q -o out.exe " + c.options + " " + input, &output), c.code) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_FALSE(Exists(Path("out.exe")));
    EXPECT_EQ(Shell("ls " + Quote(dir) + " | grep -q ksfx-"), 1) << "a temporary file was left";
  }
  // Followed, a link is its target's content under the link's name.
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && rm -rf in && mkdir in && echo target > in/t && ln -s t in/link"), 0);
  ASSERT_EQ(Ksfx("pack -q --follow-links -o out.exe in"), 0);
  EXPECT_EQ(Python("z = zipfile.ZipFile('out.exe'); print(z.namelist(), z.read('link'))\n"),
            "['link', 't'] b'target\\n'\n");
}

// A file read otherwise than the scan found it is refused with the
// system's own reason, or with what changed: never packed as a mix.
TEST_F(PackFoldersTest, AFileNotAsScannedIsRefusedWithItsRealReason) {
  struct Case {
    const char* file;
    const char* change;    // shell commands run in in/ between the scan and the read
    const char* message;   // part of the reason
  } cases[] = {
      {"kept.txt", "", ""},
      {"gone.txt", "rm gone.txt", "cannot read " },
      {"same-size.txt", "printf 'other' > same-size.txt && touch -d '2001-02-03 04:05:06' same-size.txt",
       "changed while it was packed"},
      {"grown.txt", "echo more >> grown.txt", "changed while it was packed"},
      {"shrunk.txt", "printf 'x' > shrunk.txt", "changed while it was packed"},
  };
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("in"))), 0);
  for (const Case& c : cases) WriteFile(Path(std::string("in/") + c.file), "first");
  ASSERT_EQ(Shell("cd " + Quote(Path("in")) + " && touch -d '2020-01-02 03:04:05' *"), 0);
  std::vector<SourceEntry> sources;
  std::string error;
  ASSERT_TRUE(ScanInputs({Path("in")}, ScanOptions(), sources, error)) << error;
  ASSERT_EQ(sources.size(), sizeof cases / sizeof cases[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (*c.change) {
      ASSERT_EQ(Shell("cd " + Quote(Path("in")) + " && " + c.change), 0);
    }
    const SourceEntry* source = nullptr;
    for (const SourceEntry& entry : sources)
      if (entry.name == c.file) source = &entry;
    ASSERT_NE(source, nullptr);
    std::vector<uint8_t> bytes;
    error.clear();
    const bool read = ReadSource(*source, bytes, error);
    EXPECT_EQ(read, !*c.message) << error;
    if (read) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first");
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  std::vector<uint8_t> bytes;
  for (const SourceEntry& entry : sources)
    if (entry.name == "gone.txt") {
      ReadSource(entry, bytes, error);
      EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    }

  // Through the command: a file of /proc is no file of a fixed length, and
  // a file the user may not read says so (as root, the run is another
  // user's, to whom the file is closed).
  std::string output;
  EXPECT_EQ(Ksfx("pack -q -o out.exe /proc/self/status", &output), 2) << output;
  EXPECT_NE(output.find("holds more than its size of 0 bytes"), std::string::npos) << output;
  WriteFile(Path("locked.txt"), "secret");
  ASSERT_EQ(Shell("chmod 755 " + Quote(dir) + " && chmod 000 " + Quote(Path("locked.txt"))), 0);
  const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  EXPECT_EQ(Shell("cd " + Quote(dir) + " && " + as + Quote(KSFX_TOOL) + " pack -q -o out.exe locked.txt", &output), 2)
      << output;
  EXPECT_NE(output.find("locked.txt: Permission denied"), std::string::npos) << output;
  EXPECT_FALSE(Exists(Path("out.exe")));
}

TEST_F(PackFoldersTest, ExcludeLeavesOutMatchingNamesAndWhatIsBelowThem) {
  MakeTree(false);
  struct Case {
    std::string patterns;
    const char* names;
  } cases[] = {
      {"--exclude 'a'", ".hidden empty/ empty/deeper/ locked.txt readme.txt"},
      {"--exclude '*.txt' --exclude '.*'", "a/ a/b/ a/b/c/ a/b/c/deep.bin a/zero empty/ empty/deeper/"},
      {"--exclude 'a/*/c'", ".hidden a/ a/.config/ a/b/ a/zero empty/ empty/deeper/ locked.txt readme.txt"},
      {"--exclude '**/deep*' --exclude 'e?pty' --exclude '[!r]*.txt'",
       ".hidden a/ a/.config/ a/b/ a/b/c/ a/zero readme.txt"},
  };
  ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && rm -rf " + Quote("\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC") +
                  " *smile.txt"),
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns);
    ASSERT_EQ(Ksfx("pack -q " + c.patterns + " -o out.exe tree"), 0);
    EXPECT_EQ(Python("print(' '.join(zipfile.ZipFile('out.exe').namelist()))\n"), std::string(c.names) + "\n");
  }
}

TEST_F(PackFoldersTest, LevelsStoreDeflateAndBestIsNeverLarger) {
  ASSERT_EQ(Shell("mkdir -p " + Quote(Path("in"))), 0);
  // Over two of Zopfli's parts, so that --best joins parts mid-byte.
  WriteFile(Path("in/text.txt"), TestContent(2500000, 5, true));
  WriteFile(Path("in/noise.bin"), TestContent(300000, 6, false));
  WriteFile(Path("in/tiny.txt"), "a");
  std::string sizes[3];
  const char* levels[] = {"--level 0", "--level 9", "--best"};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(levels[i]);
    ASSERT_EQ(Ksfx("pack -q " + std::string(levels[i]) + " -o out.exe in"), 0);
    std::string test;
    EXPECT_EQ(Shell("unzip -tq " + Quote(Path("out.exe")), &test), 0) << test;
    EXPECT_EQ(Ksfx("test out.exe", &test), 0) << test;
    sizes[i] = Python("for i in zipfile.ZipFile('out.exe').infolist():\n"
                      "    print(i.filename, i.compress_type, i.compress_size)\n");
  }
  // Level 0 stores all; an entry that does not shrink is stored at any level.
  EXPECT_EQ(sizes[0], "noise.bin 0 300000\ntext.txt 0 2500000\ntiny.txt 0 1\n");
  int level9 = 0, best = 0;
  EXPECT_EQ(std::sscanf(sizes[1].c_str(), "noise.bin 0 300000\ntext.txt 8 %d\ntiny.txt 0 1\n", &level9), 1) << sizes[1];
  EXPECT_EQ(std::sscanf(sizes[2].c_str(), "noise.bin 0 300000\ntext.txt 8 %d\ntiny.txt 0 1\n", &best), 1) << sizes[2];
  EXPECT_GT(level9, 0);
  EXPECT_LE(best, level9);
}

TEST_F(PackFoldersTest, ZipCryptoEncryptsWithTheTraditionalCipher) {
  MakeTree(false);
  ASSERT_EQ(Ksfx("pack -q -p secret --encryption zipcrypto -o one.exe tree"), 0);
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && KSFX_PASSWORD=secret " + Quote(KSFX_TOOL) +
                      " pack -q --encryption zipcrypto -o two.exe tree"),
            0);
  std::string output;
  for (const char* package : {"one.exe", "two.exe"}) {
    SCOPED_TRACE(package);
    EXPECT_EQ(Shell("unzip -tq -P secret " + Quote(Path(package)), &output), 0) << output;
    EXPECT_NE(Shell("unzip -tq -P wrong " + Quote(Path(package)), &output), 0) << output;
    EXPECT_EQ(Ksfx("test -p secret " + std::string(package), &output), 0) << output;
    EXPECT_EQ(CompareWithZipfile(Path(package), Path("tree"), "secret"), "");
  }
  // Files are encrypted (flag bit 0), folders are not; the headers' random
  // bytes differ from pack to pack.
  EXPECT_EQ(Python("for i in zipfile.ZipFile('one.exe').infolist():\n"
                   "    assert (i.flag_bits & 1) == (not i.is_dir()), i.filename\n"
                   "print('ok')\n"),
            "ok\n");
  EXPECT_NE(ReadFile(Path("one.exe")), ReadFile(Path("two.exe")));
}

// By default -p encrypts with AES-256, --encryption aes128 with 128-bit
// keys: files only, each with a salt of its own from the system's random
// source; 7-Zip tests and bsdtar extracts what ksfx packs.
TEST_F(PackFoldersTest, PasswordEncryptsWithAesReadBySevenZipAndBsdtar) {
  MakeTree(false);
  ASSERT_EQ(Ksfx("pack -q -p secret -o one.exe tree"), 0);
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && KSFX_PASSWORD=secret " + Quote(KSFX_TOOL) + " pack -q -o two.exe tree"),
            0);
  ASSERT_EQ(Ksfx("pack -q -p secret --encryption aes128 -o short.exe tree"), 0);
  std::string output;
  struct Case {
    const char* package;
    int strength;
  } cases[] = {{"one.exe", 3}, {"two.exe", 3}, {"short.exe", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    std::string package = Path(c.package);
    EXPECT_EQ(Shell(SevenZip() + " t -psecret " + Quote(package), &output), 0) << output;
    EXPECT_NE(Shell(SevenZip() + " t -pwrong " + Quote(package), &output), 0) << output;
    Shell("rm -rf " + Quote(Path("back")));
    EXPECT_EQ(Shell("mkdir " + Quote(Path("back")) + " && cd " + Quote(Path("back")) +
                        " && LC_ALL=C.UTF-8 bsdtar -xf " + Quote(package) + " --passphrase secret && diff -r " + Quote(Path("tree")) +
                        " .",
                    &output),
              0)
        << output;
    EXPECT_EQ(Ksfx("test -p secret " + std::string(c.package), &output), 0) << output;
    EXPECT_EQ(Ksfx("test -p wrong " + std::string(c.package), &output), 4) << output;
    // Method 99 with the AES field (AE-2, the strength, the real method)
    // on files, beside a name's Unicode Path field; folders are not
    // encrypted.
    EXPECT_EQ(Python("import struct\n"
                     "for i in zipfile.ZipFile('" + std::string(c.package) + "').infolist():\n"
                     "    if i.is_dir():\n"
                     "        assert i.flag_bits & 1 == 0 and i.compress_type == 0, i.filename; continue\n"
                     "    assert i.flag_bits & 1 and i.compress_type == 99 and i.CRC == 0, i.filename\n"
                     "    blocks, extra = {}, i.extra\n"
                     "    while extra:\n"
                     "        tag, size = struct.unpack_from('<HH', extra); blocks[tag] = extra[4:4 + size]\n"
                     "        extra = extra[4 + size:]\n"
                     "    version, vendor, strength, method = struct.unpack('<H2sBH', blocks[0x9901])\n"
                     "    assert (version, vendor, strength) == (2, b'AE', " +
                     std::to_string(c.strength) + "), i.extra\n"
                     "    assert method in (0, 8)\n"
                     "print('ok')\n"),
              "ok\n");
  }
  EXPECT_NE(ReadFile(Path("one.exe")), ReadFile(Path("two.exe")));
}

// An AES entry's code follows its data, which a volume's continuation
// size would cut off: volumes are refused AES entries, and take the
// traditional cipher.
TEST_F(PackFoldersTest, VolumesAreRefusedAesAndTakeZipCrypto) {
  MakeTree(false);
  std::string output;
  EXPECT_EQ(Ksfx("pack -q -p secret --volume-size 100000 -o set.exe tree 2>&1", &output), 2) << output;
  EXPECT_NE(output.find("cannot be split into volumes"), std::string::npos) << output;
  EXPECT_FALSE(Exists(Path("set.exe")));
  ASSERT_EQ(Ksfx("pack -q -p secret --encryption zipcrypto --volume-size 100000 -o set.exe tree", &output), 0)
      << output;
  EXPECT_EQ(Ksfx("test -p secret set.exe", &output), 0) << output;
}

// AES takes a password in UTF-8, as 7-Zip and WinZip do: the UTF-8 typed
// to ksfx opens it, and so does its Windows-1252 form (ksfx tries the
// other form).
TEST_F(PackFoldersTest, NonAsciiPasswordOfAesIsUtf8) {
  MakeTree(false);
  const std::string utf8 = "p\xC3\xA4ssword", ansi = "p\xE4ssword";
  std::string output;
  ASSERT_EQ(Ksfx("pack -q -p " + Quote(utf8) + " -o aes.exe tree", &output), 0) << output;
  EXPECT_EQ(Shell("LC_ALL=C.UTF-8 " + SevenZip() + " t -p" + Quote(utf8) + " " + Quote(Path("aes.exe")), &output), 0)
      << output;
  EXPECT_EQ(Shell("cd " + Quote(dir) + " && mkdir back && cd back && LC_ALL=C.UTF-8 bsdtar -xf ../aes.exe --passphrase " + Quote(utf8) +
                      " && diff -r ../tree .",
                  &output),
            0)
      << output;
  for (const std::string& password : {utf8, ansi})
    EXPECT_EQ(Ksfx("test -p " + Quote(password) + " aes.exe", &output), 0) << output;
  EXPECT_EQ(Ksfx("test -p " + Quote("p\xC3\xA4sswort") + " aes.exe", &output), 4) << output;
}

// A password that is not ASCII: pack --encryption zipcrypto encrypts with
// its Windows-1252 form (what the stub's password box gives), Info-ZIP's
// zip on Linux with its UTF-8; the UTF-8 typed to ksfx opens either, and
// both in one archive.
TEST_F(PackFoldersTest, NonAsciiPasswordOpensEitherForm) {
  MakeTree(false);
  const std::string utf8 = "p\xC3\xA4ssword", ansi = "p\xE4ssword";
  std::string output;
  ASSERT_EQ(Ksfx("pack -q -p " + Quote(utf8) + " --encryption zipcrypto -o ansi.exe tree", &output), 0) << output;
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && zip -qr -P " + Quote(utf8) + " utf8.zip tree", &output), 0) << output;
  // One file of each form: the right form changes from entry to entry.
  ASSERT_EQ(Shell("cd " + Quote(dir) + " && zip -q -P " + Quote(utf8) + " mixed.zip tree/readme.txt && zip -q -P " +
                      Quote(ansi) + " mixed.zip tree/a/b/c/deep.bin && zip -q -P " + Quote(utf8) +
                      " mixed.zip tree/.hidden",
                  &output),
            0)
      << output;
  EXPECT_EQ(Shell("unzip -tq -P " + Quote(ansi) + " " + Quote(Path("ansi.exe")), &output), 0) << output;
  for (const char* archive : {"utf8", "mixed"})
    ASSERT_EQ(Ksfx("pack -q -o " + std::string(archive) + ".exe " + archive + ".zip", &output), 0) << output;
  struct Case {
    const char* package;
    std::string password;
    int exitCode;
  } cases[] = {
      {"ansi.exe", utf8, 0}, {"ansi.exe", ansi, 0}, {"utf8.exe", utf8, 0},
      {"mixed.exe", utf8, 0}, {"mixed.exe", ansi, 0},
      {"ansi.exe", "p\xC3\xA4sswort", 4}, {"utf8.exe", "passw\xC3\xB6rd", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + " with " + c.password);
    EXPECT_EQ(Ksfx("test -p " + Quote(c.password) + " " + c.package, &output), c.exitCode) << output;
    if (c.exitCode) {
      EXPECT_NE(output.find("the password does not open"), std::string::npos) << output;
      continue;
    }
    Shell("rm -rf " + Quote(Path("back")));
    ASSERT_EQ(Ksfx("extract -q -d back -p " + Quote(c.password) + " " + c.package, &output), 0) << output;
    // A packed folder's entries are its contents; zip's begin with "tree/".
    const std::string package = c.package;
    const std::string original = package == "mixed.exe" ? "tree/readme.txt" : "tree";
    const std::string written = package == "ansi.exe" ? "back" : "back/" + original;
    EXPECT_EQ(Shell("diff -r " + Quote(Path(original)) + " " + Quote(Path(written)), &output), 0) << output;
  }
}

TEST_F(PackFoldersTest, PackageOptionsWorkWithFolderInput) {
  MakeTree(true);
  std::string output;
  ASSERT_EQ(Ksfx("pack -q --caption Tree --folder 'C:\\Tree' --confirm-overwrite --launch readme.txt "
                 "--volume-size 4M -o set.exe tree",
                 &output),
            0)
      << output;
  EXPECT_EQ(output, "");
  EXPECT_TRUE(Exists(Path("set-2.exe")));
  ASSERT_EQ(Ksfx("info set.exe", &output), 0);
  EXPECT_NE(output.find("Caption:           Tree\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Multi-volume:      yes\n"), std::string::npos) << output;
  ASSERT_EQ(Ksfx("extract -q -d back set.exe", &output), 0) << output;
  EXPECT_EQ(Shell("diff -r " + Quote(Path("tree")) + " " + Quote(Path("back")), &output), 0) << output;

  // --launch naming no entry warns; --launch-external says it is a program.
  struct Case {
    const char* options;
    bool warns;
  } cases[] = {
      {"--launch README.TXT", false},   // as Windows compares names
      {"--launch 'a\\b\\c\\deep.bin'", false},
      {"--launch setup.exe", true},
      {"--launch notepad.exe --launch-external", false},
      {"--launch 'README.TXT /quiet'", false},  // the program is the first word
      {"--launch 'setup.exe README.TXT'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(Ksfx("pack -q --exclude random.bin " + std::string(c.options) + " -o out.exe tree", &output), 0);
    EXPECT_EQ(output.find("names no entry of the archive") != std::string::npos, c.warns) << output;
  }
  // A package inside the folder being packed is not packed into itself.
  ASSERT_EQ(Ksfx("pack -q --exclude random.bin -o tree/self.exe tree"), 0);
  ASSERT_EQ(Ksfx("pack -q --exclude random.bin -o tree/self.exe tree"), 0);
  EXPECT_EQ(Python("print('self.exe' in zipfile.ZipFile('tree/self.exe').namelist())\n"), "False\n");
  // Nor are the volumes of a set packed into the folder before: the second
  // run makes the same set, of no more volumes.
  WriteFile(Path("tree/noise.bin"), TestContent(200000, 5, false));
  std::string volumes[2];
  for (std::string& listed : volumes) {
    ASSERT_EQ(Ksfx("pack -q --exclude random.bin --exclude self.exe --volume-size 70k -o tree/set.exe tree", &output), 0)
        << output;
    ASSERT_EQ(Shell("cd " + Quote(Path("tree")) + " && ls set*", &listed), 0);
  }
  EXPECT_NE(volumes[0].find("set-2.exe"), std::string::npos) << volumes[0];
  EXPECT_EQ(volumes[1], volumes[0]);
  ASSERT_EQ(Ksfx("list tree/set.exe", &output), 0) << output;
  EXPECT_EQ(output.find("set-"), std::string::npos) << output;
}

TEST(GlobTest, PatternsMatchNamesAsTheyShould) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.txt", "readme.txt", true},
      {"*.txt", "docs/readme.txt", true},        // no '/': the last component
      {"*.txt", "readme.txt.bak", false},
      {"docs/*", "docs/readme.txt", true},
      {"docs/*", "docs/sub/readme.txt", false},  // '*' stops at '/'
      {"docs/**", "docs/sub/readme.txt", true},
      {"**/c", "a/b/c", true},
      {"?.c", "a.c", true},
      {"?.c", "ab.c", false},
      {"[abc].c", "b.c", true},
      {"[a-c].c", "d.c", false},
      {"[!a-c].c", "d.c", true},
      {"[]].c", "].c", true},
      {"[.c", "[.c", true},                      // no closing bracket: a plain '['
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Glob(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

TEST(DosDateTimeTest, SecondsBecomeDosFieldsWithinTheirRange) {
  struct Case {
    int64_t seconds;
    uint16_t date, time;
  } cases[] = {
      {0, 1 << 5 | 1, 0},                                              // before 1980: its first day
      {315532800, 1 << 5 | 1, 0},                                      // 1980-01-01 00:00:00
      {1620284891, 41 << 9 | 5 << 5 | 6, 7 << 11 | 8 << 5 | 5},        // 2021-05-06 07:08:11, odd second
      {4354819199LL, 127 << 9 | 12 << 5 | 31, 23 << 11 | 59 << 5 | 29},  // 2107-12-31 23:59:59
      {4354819200LL, 127 << 9 | 12 << 5 | 31, 23 << 11 | 59 << 5 | 29},  // 2108: the last DOS time
  };
  for (const Case& c : cases) {
    uint16_t date = 0, time = 0;
    DosDateTime(c.seconds, true, date, time);
    EXPECT_EQ(date, c.date) << c.seconds;
    EXPECT_EQ(time, c.time) << c.seconds;
  }
}

}  // namespace
