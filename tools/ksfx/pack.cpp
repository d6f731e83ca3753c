// ksfx pack: the command around the packer.
#include <cstdio>

#include "commands.h"

int PackCommand(const PackOptions& options) {
  std::string error;
  std::vector<std::string> removed, warnings;
  if (!Pack(options, error, &removed, &warnings)) {
    // One line for each entry the archive was refused for, then the reason.
    for (size_t start = 0, end; start < error.size(); start = end + 1) {
      end = error.find('\n', start);
      if (end == std::string::npos) end = error.size();
      std::fprintf(stderr, "ksfx pack: %s\n", error.substr(start, end - start).c_str());
    }
    return kExitBadInput;
  }
  for (const std::string& line : warnings)
    std::fprintf(stderr, "ksfx pack: warning: %s (packed all the same)\n", line.c_str());
  for (const std::string& name : removed)
    std::fprintf(stderr, "ksfx pack: removed %s, a volume left by an earlier pack of %s\n", name.c_str(),
                 options.out.c_str());
  return kExitOk;
}
