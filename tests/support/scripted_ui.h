// A front end for the tests: every prompt and report is recorded in order,
// and every question is answered from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct ScriptedUi {
  // Every call, as one line: "PromptPassword a.txt", "ReportProgress 250 
  // Extracting: ...", "ReportDone 1", "ConfirmOverwrite C:\...", ...
  std::vector<std::string> calls;
  // Answers, taken in order by the prompts: "ok", "cancel", or a text
  // (volume location, password); "yes", "no", "all" for the overwrite
  // question; "yes", "no", "cancel" for the retry question and ConfirmAbort.
  // A prompt with no answer left cancels, and notes "unscripted" in calls.
  std::deque<std::string> answers;
  // Runs at every PumpMessages, as window procedures would (for example to
  // confirm a Cancel: set run.abortFlag).
  std::function<void(int pumpNumber)> onPump;
  // Runs at every prompt, before it is answered, with its recorded line
  // (for example to put a missing volume in place while the user is asked).
  std::function<void(const std::string& call)> onPrompt;
  // The byte count of every piece a stored copy reported (ReportStoredPiece),
  // in order; kept apart from calls, as the wizard shows nothing of them.
  std::vector<int> storedPieces;
  // Runs at every ReportStoredPiece, with the pieces reported so far (for
  // example to stop the run there, as Ctrl-C does in ksfx).
  std::function<void(int pieceNumber)> onStoredPiece;
  // What became of each entry (ReportEntry), in order; kept apart from calls.
  std::vector<int> outcomes;
  // The name the engine gave each of them (EntryName), in the same order.
  std::vector<std::string> entryNames;
  int pumps = 0;
  // Recorded without the pumps unless asked for.
  bool recordPumps = false;

  void Reset() { *this = ScriptedUi(); }
  // The calls whose line starts with prefix.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
};

extern ScriptedUi ui;
