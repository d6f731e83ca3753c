// The front end of the package fuzz target: every question gets the answer
// that lets a run go on, and every prompt that could repeat gives up in the
// end, so that each run finishes whatever the package holds.
#pragma once

// Starts a run's answers afresh: its first password prompt answers "pw".
void BeginFuzzRun();
