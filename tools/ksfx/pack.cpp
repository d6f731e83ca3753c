// ksfx pack: the command around the packer.
#include <cstdio>

#include "commands.h"

int PackCommand(const PackOptions& options) {
  std::string error;
  if (!Pack(options, error)) {
    std::fprintf(stderr, "ksfx pack: %s\n", error.c_str());
    return kExitBadInput;
  }
  return kExitOk;
}
