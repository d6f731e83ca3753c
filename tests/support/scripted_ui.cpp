/*
 * Plays the user and records what the engine asks and reports. A prompt first appends its line to
 * ui.calls, then NextAnswer takes the front of ui.answers, and the prompt turns that word into its
 * return value and, for some, into run.abortFlag. That order matters, as NextAnswer hands the last
 * recorded line to the onPrompt hook.
 */
#include "support/scripted_ui.h"

#include <cstring>

#include "extract/extract.h"
#include "package/run_state.h"
#include "frontend/prompts.h"
#include "frontend/services.h"

ScriptedUi ui;

std::vector<std::string> ScriptedUi::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : calls)
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  return found;
}

namespace {

std::string NextAnswer() {
  // The hook runs before the script is checked, so it may still add the answer. Its argument
  // refers into ui.calls and must not be used after the hook appends there.
  if (ui.onPrompt) ui.onPrompt(ui.calls.back());
  if (ui.answers.empty()) {
    ui.calls.push_back("unscripted");
    return "cancel";
  }
  std::string answer = ui.answers.front();
  ui.answers.pop_front();
  return answer;
}

}  // namespace

int PromptInsertDisk(int disk, int driveIndex) {
  ui.calls.push_back("PromptInsertDisk " + std::to_string(disk) + " " + char('A' + driveIndex));
  if (NextAnswer() == "cancel") {
    run.abortFlag = 1;
    return 0;
  }
  return 1;
}

int PromptVolumeLocation(char* text, int part) {
  ui.calls.push_back("PromptVolumeLocation " + std::to_string(part) + " " + text);
  std::string answer = NextAnswer();
  // Unlike the disk and password prompts, a cancel here leaves run.abortFlag alone. "ok" accepts
  // the text already in the buffer.
  if (answer == "cancel") return 0;
  if (answer != "ok") {
    std::strncpy(text, answer.c_str(), kPromptTextSize - 1);
    // strncpy writes no terminator when the answer fills the space.
    text[kPromptTextSize - 1] = 0;
  }
  return 1;
}

int PromptPassword(const char* fileName, char* passwordOut) {
  ui.calls.push_back(std::string("PromptPassword ") + fileName);
  std::string answer = NextAnswer();
  if (answer == "cancel") {
    run.abortFlag = 1;
    return 0;
  }
  // "ok" has no special meaning here: it would be typed as the password.
  std::strncpy(passwordOut, answer.c_str(), kPromptTextSize - 1);
  passwordOut[kPromptTextSize - 1] = 0;
  return 1;
}

int ConfirmOverwrite() {
  ui.calls.push_back(std::string("ConfirmOverwrite ") + run.destination);
  std::string answer = NextAnswer();
  if (answer == "yes") return kOverwriteYes;
  if (answer == "all") return kOverwriteYesToAll;
  // Every other word counts as No, including the "cancel" of an exhausted script.
  return kOverwriteNo;
}

int ConfirmAbort() {
  ui.calls.push_back("ConfirmAbort");
  return NextAnswer() == "yes" ? 1 : 0;
}

int AskRetry(const char* text) {
  ui.calls.push_back(std::string("AskRetry ") + text);
  std::string answer = NextAnswer();
  if (answer == "yes") return kRetryYes;
  if (answer == "no") return kRetryNo;
  return kRetryCancel;
}

void PumpMessages() {
  ui.pumps++;
  if (ui.recordPumps) ui.calls.push_back("PumpMessages");
  // Counted before the call, so the hook sees 1 at the first pump.
  if (ui.onPump) ui.onPump(ui.pumps);
}

void ReportProgress(int permille, const char* text) {
  ui.calls.push_back("ReportProgress " + std::to_string(permille) + (text ? std::string(" ") + text : ""));
}

void ReportStoredPiece(int count) {
  ui.storedPieces.push_back(count);
  if (ui.onStoredPiece) ui.onStoredPiece((int)ui.storedPieces.size());
}

void ReportEntry(int outcome) {
  ui.outcomes.push_back(outcome);
  // The name is taken together with the outcome, so equal indexes in both lists mean the same
  // entry.
  ui.entryNames.push_back(EntryName());
}

void ReportDone(int finished) { ui.calls.push_back("ReportDone " + std::to_string(finished)); }
