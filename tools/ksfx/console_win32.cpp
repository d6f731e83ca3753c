// The console on Windows: console modes and the C runtime's SIGINT.
#include "console.h"

#include <windows.h>
#include <shellapi.h>
#include <csignal>
#include <io.h>
#include <stdio.h>

namespace {
DWORD savedMode;
bool echoOff = false;
void (*previousHandler)(int);
void (*interruptHandler)(int);

// The runtime resets a handler once it ran: set it again for the next Ctrl-C.
void OnSignal(int number) {
  std::signal(SIGINT, OnSignal);
  interruptHandler(number);
}
}  // namespace

std::vector<std::string> Utf8Arguments(int, char**) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; i++) {
    // With the length given as -1, n counts the closing zero: "ab" gives 3 and a text of 2 bytes.
    // An empty argument gives 1 and is kept as an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, 0, 0, 0, 0);
    std::string text(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], n, 0, 0);
    arguments.push_back(text);
  }
  // The array and its strings are one block, so this one call frees them all.
  LocalFree(wide);
  return arguments;
}

std::string AbsolutePath(const std::string& path) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path.empty() ? "." : path.c_str(), sizeof full, full, 0);
  // On success n leaves out the closing zero; for too small a buffer it is the size needed. Only
  // an n below the buffer's size means full was filled, else path is returned unchanged.
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

const char* PathSeparators() { return "\\/"; }

// _isatty holds for every character device, NUL too (input from NUL would
// answer each question with its end); only a console has a console mode.
bool StdinIsTerminal() {
  DWORD mode;
  return _isatty(_fileno(stdin)) && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
}
bool StderrIsTerminal() { return _isatty(_fileno(stderr)); }

int ConsoleWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  // Both edges are inclusive: columns 0 to 79 give 80.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void SetConsoleEcho(bool on) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // A repeated call with false must not save the mode without echo over the original.
  if (!on && !echoOff && GetConsoleMode(input, &savedMode)) {
    SetConsoleMode(input, savedMode & ~ENABLE_ECHO_INPUT);
    echoOff = true;
  } else if (on && echoOff) {
    SetConsoleMode(input, savedMode);
    echoOff = false;
  }
}

int ReadConsoleByte(char& c) {
  // The console gives "\r\n" for Enter: the '\r' is dropped here.
  for (;;) {
    if (_read(_fileno(stdin), &c, 1) != 1) return 0;
    if (c != '\r') return 1;
  }
}

void CatchInterrupts(void (*onInterrupt)(int)) {
  // Set before OnSignal is installed, which calls it without a null check.
  interruptHandler = onInterrupt;
  previousHandler = std::signal(SIGINT, OnSignal);
}

void RestoreInterrupts() { std::signal(SIGINT, previousHandler); }
