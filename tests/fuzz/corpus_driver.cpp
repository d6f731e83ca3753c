// Runs a fuzz target's check over every file of the given folders, without
// libFuzzer: the seed corpus as a plain test on every build.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; i++) {
    DIR* dir = opendir(argv[i]);
    if (!dir) {
      fprintf(stderr, "%s: no such folder\n", argv[i]);
      return 1;
    }
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream file(std::string(argv[i]) + "/" + entry->d_name, std::ios::binary);
      std::stringstream bytes;
      bytes << file.rdbuf();
      std::string input = bytes.str();
      LLVMFuzzerTestOneInput((const uint8_t*)input.data(), input.size());
      files++;
    }
    closedir(dir);
  }
  printf("%d inputs checked\n", files);
  return files ? 0 : 1;
}
