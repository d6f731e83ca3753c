// ksfx pack: the command around the packer.
#include <cstdio>

#include "commands.h"

int PackCommand(const PackOptions& options) {
  std::string error;
  std::vector<std::string> removed;
  if (!Pack(options, error, &removed)) {
    std::fprintf(stderr, "ksfx pack: %s\n", error.c_str());
    return kExitBadInput;
  }
  for (const std::string& name : removed)
    std::fprintf(stderr, "ksfx pack: removed %s, a volume left by an earlier pack of %s\n", name.c_str(),
                 options.out.c_str());
  return kExitOk;
}
