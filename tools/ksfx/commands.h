// The commands of ksfx. Each returns the process's exit code.
#pragma once

#include <string>

#include "packer.h"

// Exit codes shared by the commands.
enum ExitCode {
  kExitOk = 0,
  kExitBadInput = 2,   // pack and info: bad options, input or output
};

int PackCommand(const PackOptions& options);
int InfoCommand(const std::string& package, bool json);
