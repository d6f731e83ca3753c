// Administrator rights for a package that asks for them (kOptionAdmin).
#pragma once

// Starts the package again with administrator rights (the system's
// elevation prompt), the same switches and /elevated, and waits for it.
// -1 to go on in this process: it has the rights already, was started so,
// or the system cannot ask; else this process's exit code: the elevated
// run's, or kExitStopped when the rights were refused or could not be
// asked for.
int RunElevated();
