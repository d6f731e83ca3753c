// The launch command of a package: the program it names and the command
// line that goes to it.
#pragma once

// Format note: a launch command is a program, then its arguments. The
// program is the first word, or the first part in double quotes when it
// holds a blank ("My Setup.exe" /quiet); blanks (spaces and tabs) part it
// from the arguments, which go to the program as they are written, quotes
// and all. A command without a blank is the program alone, as packages
// have always had it.
//
// Copies the program of command, without its quotes, to program[room]
// (cut to fit) and gives where its arguments begin in command: at its NUL
// when there are none. In bytes (the tool, the settings) or in 16-bit
// characters (the stub's shell call).
template <typename Char>
const Char* SplitLaunchCommand(const Char* command, Char* program, int room) {
  auto blank = [](Char c) { return c == ' ' || c == '\t'; };
  const Char* at = command;
  while (blank(*at)) at++;
  // A quoted program ends at its closing quote, which is not kept; an
  // unquoted one at the first blank.
  int quoted = *at == '"';
  at += quoted;
  int length = 0;
  while (*at && (quoted ? *at != '"' : !blank(*at))) {
    if (length < room - 1) program[length++] = *at;
    at++;
  }
  program[length] = 0;
  if (quoted && *at == '"') at++;
  while (blank(*at)) at++;
  return at;
}
