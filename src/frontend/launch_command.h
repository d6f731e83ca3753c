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
// when there are none.
const char* SplitLaunchCommand(const char* command, char* program, int room);
