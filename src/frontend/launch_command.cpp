// The launch command split into its program and its arguments.
#include "frontend/launch_command.h"

namespace {

int IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const char* SplitLaunchCommand(const char* command, char* program, int room) {
  const char* at = command;
  while (IsBlank(*at)) at++;
  char end = ' ';
  if (*at == '"') {
    end = '"';
    at++;
  }
  int length = 0;
  // A quoted program ends at its closing quote, which is not kept; an
  // unquoted one at the first blank.
  while (*at && (end == '"' ? *at != '"' : !IsBlank(*at))) {
    if (length < room - 1) program[length++] = *at;
    at++;
  }
  program[length] = 0;
  if (end == '"' && *at == '"') at++;
  while (IsBlank(*at)) at++;
  return at;
}
