// The stub's switches: a table of names, and the rules of how they combine.
#include "frontend/switches.h"

namespace {

enum SwitchId { kHelp, kSilent, kPassive, kDestination, kOverwrite, kPassword, kRun, kWait, kElevated, kLog };

struct SwitchName {
  const char* name;  // lower case, without the leading '/' or '-'
  u8 id;             // a SwitchId
  u8 takesValue;     // written NAME=VALUE, the value not empty
};

const SwitchName kSwitches[] = {
    {"?", kHelp, 0},         {"h", kHelp, 0},          {"help", kHelp, 0},
    {"s", kSilent, 0},       {"silent", kSilent, 0},   {"passive", kPassive, 0},
    {"d", kDestination, 1},  {"o", kOverwrite, 1},     {"p", kPassword, 1},
    {"run", kRun, 0},        {"wait", kWait, 0},       {"log", kLog, 1},
    {"elevated", kElevated, 0},
};

// The values of /O=, in the order of OverwriteSwitch from kOverwriteAll.
const char* const kOverwriteValues[] = {"all", "none", "ask"};

u16 Lower(u16 c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Whether text[0..length) is name, ignoring the case of ASCII letters.
int SameName(const u16* text, int length, const char* name) {
  int i = 0;
  for (; i < length && name[i]; i++)
    if (Lower(text[i]) != (u8)name[i]) return 0;
  return i == length && !name[i];
}

int Length(const u16* text) {
  int n = 0;
  while (text[n]) n++;
  return n;
}

int SameText(const u16* a, const u16* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

// Takes value for a switch that holds a text: a second, different value
// of one switch is a fault, as which was meant cannot be told.
int TakeText(const u16** slot, const u16* value) {
  if (*slot && !SameText(*slot, value)) return 0;
  *slot = value;
  return value[0] != 0;
}

// Removes every '"' from text, in place; what is left.
u16* WithoutQuotes(u16* text) {
  u16* to = text;
  for (u16* from = text; *from; from++)
    if (*from != '"') *to++ = *from;
  *to = 0;
  return text;
}

// Reads one switch into *out; 0 when it is unknown or malformed.
int ReadSwitch(u16* argument, CommandSwitches* out, int* at, int index) {
  if (argument[0] != '/' && argument[0] != '-') return 0;
  u16* name = argument + 1;
  int nameLength = 0;
  while (name[nameLength] && name[nameLength] != '=') nameLength++;
  u16* value = name[nameLength] ? name + nameLength + 1 : 0;
  for (const SwitchName& s : kSwitches) {
    if (!SameName(name, nameLength, s.name)) continue;
    if (!value != !s.takesValue) return 0;
    at[s.id] = index;
    switch (s.id) {
      case kHelp: out->help = 1; return 1;
      case kSilent: out->mode = kModeSilent; return 1;
      case kPassive:  // /S wins, so that a line refused for both shows nothing
        if (out->mode != kModeSilent) out->mode = kModePassive;
        return 1;
      case kRun: out->launch = 1; return 1;
      case kWait: out->wait = 1; return 1;
      case kElevated: out->elevated = 1; return 1;
      case kPassword: return TakeText(&out->password, value);
      case kDestination: return TakeText(&out->destination, WithoutQuotes(value));
      case kLog: return TakeText(&out->log, WithoutQuotes(value));
      default:
        for (int v = 0; v < 3; v++)
          if (SameName(value, Length(value), kOverwriteValues[v])) {
            if (out->overwrite && out->overwrite != kOverwriteAll + v) return 0;
            out->overwrite = kOverwriteAll + v;
            return 1;
          }
        return 0;
    }
  }
  return 0;
}

}  // namespace

int ReadSwitches(u16** arguments, int count, CommandSwitches* out) {
  *out = CommandSwitches();
  // Where each switch was last given (its argument's index), 0 when not.
  int at[kLog + 1] = {};
  // Every argument is read, also past a fault: a faulty line with /S in it
  // still shows nothing.
  int fault = 0;
  for (int i = 1; i < count; i++)
    if (!ReadSwitch(arguments[i], out, at, i) && !fault) fault = i;
  out->given = count - 1 > (at[kElevated] ? 1 : 0);
  if (fault) return fault;
  if (at[kSilent] && at[kPassive]) return at[kSilent] > at[kPassive] ? at[kSilent] : at[kPassive];
  if (out->overwrite == kOverwriteAsk && at[kSilent]) return at[kOverwrite];
  if (at[kRun] && out->mode == kModeWizard) return at[kRun];
  if (at[kWait] && !at[kRun]) return at[kWait];
  return 0;
}

const u16* ArgumentsOf(const u16* line) {
  for (int quoted = 0; *line && (quoted || (*line != ' ' && *line != '\t')); line++)
    if (*line == '"') quoted = !quoted;
  return line;
}

// Short lines without tabs: a message box wraps long lines (Wine's at about
// 45 characters), and tab stops no longer line up once it has. Each switch
// keeps to one line; what they need of each other follows them.
const char kSwitchHelp[] =
    "Switches, with / or -, in any case and any order:\n\n"
    "/?, /h, /help: this list\n"
    "/S, /silent: no window; extract and exit\n"
    "/passive: only the Extracting page, then exit\n"
    "/D=PATH: the destination (\"/D=C:\\My Folder\")\n"
    "/O=all, /O=none, /O=ask: replace, keep or ask\n"
    "/P=PASSWORD: other processes can see it\n"
    "/run: open the launch command at the end\n"
    "/wait: wait for it, exit with its exit code\n"
    "/log=FILE: a line per entry and a summary\n\n"
    "/run needs /S or /passive, /wait needs /run;\n"
    "/O=ask does not go with /S.  The log is UTF-8.\n\n"
    "With /S or /passive a missing destination is created, existing files are kept unless "
    "/O=all is given or the package does not ask, a failed file is not retried, and a "
    "password or volume that is not at hand stops the run.\n\n"
    "Exit codes:\n";
