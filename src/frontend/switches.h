// The stub's command line: the switches that run a package unattended.
//
// Portable and over 16-bit characters, as Windows gives a program its
// arguments (CommandLineToArgvW), so that the native tests can drive it.
#pragma once

#include "common/types.h"

// How much of the wizard a run shows.
enum SwitchMode {
  kModeWizard = 0,   // every page and question (no /S, no /passive)
  kModePassive = 1,  // /passive: the Extracting page alone, Cancel still asks
  kModeSilent = 2,   // /S: no window at all
};

// The overwrite answer of the whole run (/O=).
enum OverwriteSwitch {
  kOverwriteAsPackage = 0,  // no /O: as the package says, and unattended runs keep
  kOverwriteAll = 1,        // replace every existing file, never asking
  kOverwriteNone = 2,       // keep every existing file, never asking
  kOverwriteAsk = 3,        // ask about each, even where the package would not
};

struct CommandSwitches {
  int given;              // any argument at all: the exit codes of kExitCodeMeanings apply
  int help;               // /?, /h or /help
  int mode;               // a SwitchMode
  int overwrite;          // an OverwriteSwitch
  int launch;             // /run: open the launch command after an unattended run
  int wait;               // /wait: and end with the launched program's exit code
  const u16* destination; // /D=, its quotes removed; 0 when not given
  const u16* password;    // /P=, as given; 0 when not given
  const u16* log;         // /log=, its quotes removed; 0 when not given
  int elevated;           // /elevated: the run that a package asking for administrator
                          // rights started with them; it asks no more
};

// Reads arguments[1] to arguments[count - 1] (arguments[0] names the
// program) into *out; /elevated alone counts as no switch given. Switches
// start with '/' or '-', in any case, in any order; a value follows '='.
// The path values lose every '"' in place: no path holds one, and Windows
// leaves one in `/D="C:\x\"`. 0 when every argument is a known, well-formed
// switch and they fit together; else the index of the first argument at
// fault (an unknown or malformed switch, a switch given again with another
// value, /O=ask with /S, /run without /S or /passive, /wait without /run,
// /S with /passive). *out holds every switch that could be read, also after
// a fault.
int ReadSwitches(u16** arguments, int count, CommandSwitches* out);

// Where the arguments begin in line, a whole command line: after the
// program's name, which ends at the first blank (space or tab) outside
// double quotes, as Windows reads it; at its NUL when there are none.
const u16* ArgumentsOf(const u16* line);

// The /? box's list of the switches and the unattended answers; the exit
// codes (frontend/exit_codes.h) follow it.
extern const char kSwitchHelp[];
