// The terminal front end of ksfx extract and ksfx test: the engine's
// prompts and reports on a terminal, answered by options where a question
// cannot be asked, and the record of what became of each entry; and the
// progress bar of ksfx pack.
#pragma once

#include <string>
#include <vector>

#include "core/folder_pack.h"

enum class OverwriteMode { kPackage, kAsk, kAll, kNone };

struct TerminalOptions {
  OverwriteMode overwrite = OverwriteMode::kPackage;
  bool quiet = false;        // no progress bar
  bool verifyOnly = false;   // ksfx test: every failure is reported, none retried
};

// What became of the entries of one run, by their names below the destination.
struct RunOutcome {
  int written = 0;                        // files and folders written (or checked)
  std::vector<std::string> kept;          // names of existing files the overwrite answer kept
  std::vector<std::string> passedOver;    // "name (reason)"
  std::vector<std::string> failed;        // "name (reason)"
  bool finished = false;                  // the engine reported the run finished
  bool stopped = false;                   // the run was stopped here: a cancel or Ctrl-C, or a
                                          // password or volume that could not be had
};

// Prepares the front end for one run: installs the Ctrl-C handler and
// decides whether a terminal is there to ask.
void BeginTerminalRun(const TerminalOptions& options);
// Ends the run: restores Ctrl-C, clears the progress bar, and gives the outcome.
RunOutcome EndTerminalRun();

// Draws ksfx pack's bar on stderr: "[####    ]  42.0% 120/400 files,
// 30.2/80.0 MB"; a progress with no files in total clears it.
void DrawPackProgress(const PackProgress& progress);
