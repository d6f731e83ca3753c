// What the terminal front end needs of the console, one file per system:
// whether a stream is a terminal, its width, reading without echo, Ctrl-C.
#pragma once

#include <string>
#include <vector>

// The program's arguments as UTF-8 text, without the program's name. (A
// Windows program gets its argv in the ANSI code page; the wide command line
// holds what was typed.)
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// An absolute form of path (a relative one is taken from the current
// folder), and the characters that separate a path's folders.
std::string AbsolutePath(const std::string& path);
const char* PathSeparators();

bool StdinIsTerminal();
bool StderrIsTerminal();
// Columns of the terminal on stderr, or 0 when unknown.
int ConsoleWidth();
// Turns the echo of typed characters off (false) or back on (true); a no-op
// when standard input is not a terminal.
void SetConsoleEcho(bool on);
// One byte of standard input: 1, or 0 at the end of input or on an error or
// an interrupted read.
int ReadConsoleByte(char& c);
// Calls onInterrupt(0) at each Ctrl-C until RestoreInterrupts; a read that
// Ctrl-C interrupts ends.
void CatchInterrupts(void (*onInterrupt)(int));
void RestoreInterrupts();
