// The terminal front end: implements the engine's prompts
// (frontend/prompts.h) and reports (frontend/services.h) for ksfx. Questions
// go to the controlling terminal; where there is none (standard input is
// not a terminal) each gets the answer that stops nothing it should not:
// overwrite No, retry No, and a password or volume prompt cancels the run,
// each with a message on stderr.
#include "terminal.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ansi.h"
#include "console.h"
#include "core/os.h"
#include "core/zip_check.h"

#include "extract/extract.h"
#include "extract/name_form.h"
#include "output/output.h"
#include "package/run_state.h"
#include "frontend/entry_words.h"
#include "frontend/prompts.h"
#include "frontend/services.h"

namespace {

struct Session {
  TerminalOptions options;
  bool interactive = false;   // a terminal answers the questions
  bool showProgress = false;
  RunOutcome outcome;
  std::string current;        // the entry's name below the destination
  bool unsettled = false;     // the current entry was announced and has no outcome yet
  bool keptByAnswer = false;  // the last overwrite question was answered No, not left unanswered
  int permille = 0;
  bool barShown = false;
  std::string barLine;        // the bar as last drawn
  std::string otherFormTried; // the entry whose password was last tried in its other form
} session;

const int kDefaultWidth = 80;   // columns when the terminal does not tell
const int kBarCells = 20;
const int kShortestName = 4;    // "..." and one character

volatile std::sig_atomic_t interrupts = 0;

void OnInterrupt(int) {
  // A second Ctrl-C stops the run at its next read, without asking.
  if (++interrupts >= 2) run.abortFlag = 1;
}

std::string Display(const std::string& enginePath) {
  std::string text = enginePath;
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

void ClearBar() {
  if (session.barShown) std::fprintf(stderr, "\r\033[K");
  session.barShown = false;
}

// Characters of UTF-8 text: each byte that does not continue a sequence
// (10xxxxxx) begins one.
int CharacterCount(const std::string& text) {
  int count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// text in at most room characters: whole, or "..." and its last
// characters, cut where a character begins.
std::string Shortened(const std::string& text, int room) {
  int excess = CharacterCount(text) - room;
  if (excess <= 0) return text;
  int drop = excess + 3;   // "..." takes three
  size_t at = 0;
  for (; at < text.size(); at++)
    if (((unsigned char)text[at] & 0xC0) != 0x80 && drop-- == 0) break;
  return "..." + text.substr(at);
}

// "[####      ]  42.0% name", in one line short of the terminal's last
// column: a terminal that wraps there would put each redraw on a new line.
// A narrow terminal gets fewer cells, then no name. The line is written
// only when it changed.
void DrawBar() {
  if (!session.showProgress) return;
  int width = ConsoleWidth();
  int room = (width > 0 ? width : kDefaultWidth) - 1;
  int permille = session.permille < 0 ? 0 : session.permille > 1000 ? 1000 : session.permille;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d.%d%%", permille / 10, permille % 10);
  int cells = std::min(kBarCells, room - (int)std::strlen(percent) - 3);
  std::string line = percent;
  if (cells > 0) {
    std::string bar(cells, ' ');
    for (int i = 0; i < permille * cells / 1000; i++) bar[i] = '#';
    line = "[" + bar + "] " + line;
  }
  std::string name = Display(session.current);
  int nameRoom = room - CharacterCount(line) - 1;
  if (!name.empty() && nameRoom >= kShortestName) line += " " + Shortened(name, nameRoom);
  if (session.barShown && line == session.barLine) return;
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  session.barLine = line;
  session.barShown = true;
}

// Reads one line from the terminal, without echo when secret. False at
// the end of input or when Ctrl-C interrupts it.
bool ReadLine(std::string& line, bool secret) {
  if (secret) SetConsoleEcho(false);
  line.clear();
  bool ok = false;
  for (;;) {
    char c;
    if (!ReadConsoleByte(c) || interrupts >= 2) break;
    if (c == '\n') {
      ok = true;
      break;
    }
    line += c;
  }
  if (secret) {
    SetConsoleEcho(true);
    std::fprintf(stderr, "\n");
  }
  return ok;
}

// Asks until the answer's first letter is one of choices; the letter, or 0
// when the terminal gave no answer.
char Choose(const std::string& question, const char* choices) {
  for (;;) {
    ClearBar();
    std::fprintf(stderr, "%s ", question.c_str());
    std::string line;
    if (!ReadLine(line, false)) return 0;
    char c = line.empty() ? 0 : (char)std::tolower((unsigned char)line[0]);
    if (c && std::strchr(choices, c)) return c;
  }
}

std::string Named(const std::string& name) { return name.empty() ? "(no name)" : Display(name); }

// Why an entry failed or was passed over, as the engine reported it.
std::string Why(int outcome) {
  if (outcome == kEntryMethodNotSupported) return MethodNotSupported(run.entryMethod);
  std::string reason = EntryReason(outcome);
  if (outcome == kEntryNotCreated || outcome == kEntryNotWritten) reason += ": " + PlatformErrorText(run.systemError);
  return reason;
}

// The entry's failure as one line: "cannot create PATH: REASON".
std::string FailureLine(int outcome) {
  std::string path = Display(run.destination);
  if (outcome == kEntryNotCreated) return "cannot create " + path + ": " + PlatformErrorText(run.systemError);
  if (outcome == kEntryNotWritten) return "cannot write " + path + ": " + PlatformErrorText(run.systemError);
  return "cannot extract " + path + ": " + Why(outcome);
}

}  // namespace

void BeginTerminalRun(const TerminalOptions& options) {
  session.options = options;
  session.outcome = RunOutcome();
  session.unsettled = false;
  session.otherFormTried.clear();
  session.interactive = StdinIsTerminal() && !options.verifyOnly;
  session.showProgress = StderrIsTerminal() && !options.quiet;
  interrupts = 0;
  CatchInterrupts(OnInterrupt);
}

RunOutcome EndTerminalRun() {
  // A run that stopped inside an entry leaves that entry unfinished.
  if (session.unsettled) session.outcome.failed.push_back(Named(session.current) + " (the run stopped at this entry)");
  session.unsettled = false;
  if (interrupts >= 2) session.outcome.stopped = true;
  ClearBar();
  RestoreInterrupts();
  return session.outcome;
}

int PromptInsertDisk(int disk, int driveIndex) {
  if (session.interactive &&
      Choose("Please insert disk " + std::to_string(disk) + " in drive " + (char)('A' + driveIndex) +
                 ":  Press o and Enter when it is in, or c to cancel:",
             "oc") == 'o')
    return 1;
  if (!session.interactive)
    std::fprintf(stderr, "ksfx: disk %d is needed, and there is no terminal to ask for it\n", disk);
  run.abortFlag = 1;
  session.outcome.stopped = true;
  return 0;
}

int PromptVolumeLocation(char* text, int part) {
  if (!session.interactive) {
    std::fprintf(stderr, "ksfx: part %d of the archive is missing (looked for it beside the package)\n", part);
    session.outcome.stopped = true;
    return 0;
  }
  ClearBar();
  std::fprintf(stderr, "Please enter the location of part %d of the archive.\n[%s]: ", part,
               Display(text).c_str());
  std::string line;
  if (!ReadLine(line, false)) {
    session.outcome.stopped = true;
    return 0;
  }
  if (!line.empty()) {
    for (char& c : line)
      if (c == '/') c = '\\';
    std::snprintf(text, kPromptTextSize, "%s", line.c_str());
  }
  return 1;
}

// A password that is not ASCII has two byte forms: the UTF-8 of the
// command line and the terminal, and the Windows-1252 that `ksfx pack`
// encrypts with (as the stub's password box gives it on a western system).
// The form the password is not in; empty when it has no other.
std::string OtherForm(const std::string& password) {
  const u8* bytes = (const u8*)password.data();
  if (IsAscii(bytes, (int)password.size())) return "";
  // Not UTF-8: Windows-1252 already (the form that opened an earlier entry).
  if (!IsValidUtf8(bytes, (int)password.size())) return AnsiToUtf8(password);
  std::string ansi, error;
  // UTF-8 with a character that Windows-1252 lacks has no other form.
  return Utf8ToAnsi(password, ansi, error) ? ansi : "";
}

int PromptPassword(const char* fileName, char* passwordOut) {
  // The other form of the password, once an entry, before it is called wrong.
  std::string other = OtherForm(run.password);
  if (!other.empty() && other.size() < kPromptTextSize && session.otherFormTried != fileName) {
    session.otherFormTried = fileName;
    std::snprintf(passwordOut, kPromptTextSize, "%s", other.c_str());
    return 1;
  }
  if (!session.interactive) {
    std::fprintf(stderr,
                 run.password[0] ? "ksfx: the password does not open %s\n"
                                 : "ksfx: %s is encrypted; give its password with -p or KSFX_PASSWORD\n",
                 Display(fileName).c_str());
    run.abortFlag = 1;
    session.outcome.stopped = true;
    return 0;
  }
  // Echo goes off before the prompt shows: what is typed once it shows is
  // neither echoed nor discarded by the switch.
  SetConsoleEcho(false);
  ClearBar();
  // A password kept from before that is asked for again did not open the entry.
  if (run.password[0]) std::fprintf(stderr, "ksfx: incorrect password for %s\n", Display(fileName).c_str());
  std::fprintf(stderr,
               "The file %s is encrypted (an empty answer or Ctrl-D stops).  Please enter the decryption password: ",
               Display(fileName).c_str());
  std::string line;
  if (!ReadLine(line, true) || line.empty()) {
    run.abortFlag = 1;
    session.outcome.stopped = true;
    return 0;
  }
  std::snprintf(passwordOut, kPromptTextSize, "%s", line.c_str());
  return 1;
}

int ConfirmOverwrite() {
  session.keptByAnswer = session.options.overwrite == OverwriteMode::kNone;
  switch (session.options.overwrite) {
    case OverwriteMode::kAll:
      return kOverwriteYesToAll;
    case OverwriteMode::kNone:
      return kOverwriteNo;
    default:
      break;
  }
  char answer = 0;
  if (session.interactive)
    answer = Choose("The file \"" + Display(run.destination) + "\" already exists.  Overwrite it? [y]es, [a]ll, [n]o:",
                    "yan");
  else
    std::fprintf(stderr, "ksfx: %s exists; not replaced (use --overwrite all)\n", Display(run.destination).c_str());
  if (answer == 'y') return kOverwriteYes;
  if (answer == 'a') return kOverwriteYesToAll;
  session.keptByAnswer = answer == 'n';
  return kOverwriteNo;
}

int ConfirmAbort() {
  if (!session.interactive) return 1;
  char answer = Choose("The archive has not yet been fully extracted.  Stop the extraction? [y]es, [n]o:", "yn");
  return answer != 'n';
}

int AskRetry(const char* text) {
  char answer = 0;
  if (session.interactive) {
    // This attempt's create or write that failed says why before the question.
    if (run.outputFailed) {
      ClearBar();
      std::fprintf(stderr, "ksfx: %s\n", FailureLine(run.outputFailed).c_str());
    }
    answer = Choose(Display(text) + " [y]es, [n]o, [c]ancel:", "ync");
  }
  if (answer == 'y') return kRetryYes;
  if (answer == 'c' || (answer == 0 && session.interactive)) {
    session.outcome.stopped = true;
    return kRetryCancel;
  }
  return kRetryNo;
}

void PumpMessages() {
  if (interrupts == 1 && !run.abortFlag) {
    if (ConfirmAbort()) {
      run.abortFlag = 1;
      session.outcome.stopped = true;
    } else {
      interrupts = 0;
    }
  }
}

void ReportProgress(int permille, const char* text) {
  session.permille = permille;
  // A status line comes with the entry's path in run.destination: the entry
  // that is now under way (none between entries).
  std::string name = EntryName();
  if (text && !name.empty()) {
    session.current = name;
    session.unsettled = true;
  }
  DrawBar();
}

void ReportStoredPiece(int count) {
  // Stored bytes count as inflated ones: the bar moves through a large
  // stored file, and Ctrl-C is answered during its copy (the accounting pumps).
  AdvanceProgress(count);
}

void ReportEntry(int outcome) {
  session.unsettled = false;
  std::string name = Named(EntryName());
  if (outcome == kEntryWritten) {
    session.outcome.written++;
  } else if (outcome == kEntryNotReplaced && session.keptByAnswer) {
    session.outcome.kept.push_back(name);
  } else if (outcome == kEntryUnsafeName || outcome == kEntryNotReplaced) {
    session.outcome.passedOver.push_back(name + " (" + Why(outcome) + ")");
  } else {
    session.outcome.failed.push_back(name + " (" + Why(outcome) + ")");
    // Without a terminal the failure is told as it happens (on a terminal,
    // the retry question came with it).
    if (!session.interactive && !session.options.verifyOnly) {
      ClearBar();
      std::fprintf(stderr, "ksfx: %s\n", FailureLine(outcome).c_str());
    }
  }
}

void ReportDone(int finished) { session.outcome.finished = finished != 0; }

void DrawPackProgress(const PackProgress& progress) {
  if (progress.totalFiles == 0) {
    ClearBar();
    return;
  }
  session.showProgress = true;
  session.current.clear();
  uint64_t total = progress.totalBytes ? progress.totalBytes : 1;
  session.permille = (int)(progress.bytes * 1000 / total);
  char counts[80];
  std::snprintf(counts, sizeof counts, "%zu/%zu files, %.1f/%.1f MB", progress.files, progress.totalFiles,
                progress.bytes / 1e6, progress.totalBytes / 1e6);
  // The counts stand where extraction shows the entry's name.
  session.current = counts;
  DrawBar();
}
