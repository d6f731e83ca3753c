// What the engine tells its front end while a run goes on, and how it keeps
// the front end responsive. The wizard sends the two reports to its main
// window (WM_SFX_PROGRESS and WM_SFX_DONE), synchronously: the window has
// handled them when the call returns.
#pragma once

// Dispatches every pending window message of the thread. Window procedures
// run here, re-entrantly; a confirmed Cancel sets run.abortFlag.
void PumpMessages();

// Progress of the run in thousandths; text is the new status line, or 0 to
// keep the current one. text need stay valid only for the call.
void ReportProgress(int permille, const char* text);

// The run ended: finished 1 when every entry was handled, 0 when it stopped.
void ReportDone(int finished);
