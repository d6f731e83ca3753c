// The console on POSIX systems: termios, ioctl and sigaction.
#include "console.h"

#include <csignal>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Holds the settings to put back, and is meaningful only while echoOff is true.
termios savedTerminal;
bool echoOff = false;
struct sigaction previousAction;
}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// Joins by text alone, so ".." stays as it is: "a/../b" in /home gives /home/a/../b. When the
// current folder cannot be read, path comes back unchanged.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  if (!getcwd(here, sizeof here)) return path;
  return path.empty() || path == "." ? std::string(here) : std::string(here) + "/" + path;
}

const char* PathSeparators() { return "/"; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO); }
bool StderrIsTerminal() { return isatty(STDERR_FILENO); }

int ConsoleWidth() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void SetConsoleEcho(bool on) {
  // The echoOff test keeps a second call from saving the silent settings over the original ones.
  if (!on && !echoOff && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~(tcflag_t)ECHO;
    // TCSAFLUSH drops input not yet read, so keys typed before the echo went off do not become
    // part of the answer.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    echoOff = true;
  } else if (on && echoOff) {
    // TCSANOW: an answer typed ahead of the next question is kept.
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    echoOff = false;
  }
}

int ReadConsoleByte(char& c) { return read(STDIN_FILENO, &c, 1) == 1 ? 1 : 0; }

void CatchInterrupts(void (*onInterrupt)(int)) {
  struct sigaction action{};
  action.sa_handler = onInterrupt;  // no SA_RESTART: a question's read ends on Ctrl-C
  sigemptyset(&action.sa_mask);
  // A second call before RestoreInterrupts would save onInterrupt itself as the action to restore.
  sigaction(SIGINT, &action, &previousAction);
}

void RestoreInterrupts() { sigaction(SIGINT, &previousAction, nullptr); }
