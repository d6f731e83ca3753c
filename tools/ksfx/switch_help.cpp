// Prints the stub's /? text, the switches of a package and its exit codes,
// in the layout of ksfx's help texts, for the manual page (man_page.sh):
// each switch "/X: what it does" as "  /X  what it does", each exit code as
// "  N  what it means", every other line as it is.
#include <cstdio>
#include <cstring>

#include "frontend/exit_codes.h"
#include "frontend/switches.h"

int main() {
  for (const char* line = kSwitchHelp; *line;) {
    const char* end = strchr(line, '\n');
    int length = end ? (int)(end - line) : (int)strlen(line);
    const char* colon = (const char*)memchr(line, ':', length);
    if (line[0] == '/' && colon && colon[1] == ' ')
      printf("  %.*s  %.*s\n", (int)(colon - line), line, (int)(line + length - colon - 2), colon + 2);
    else
      printf("%.*s\n", length, line);
    line += end ? length + 1 : length;
  }
  for (const ExitCodeMeaning& m : kExitCodeMeanings) printf("  %d  %s\n", m.code, m.meaning);
  return 0;
}
