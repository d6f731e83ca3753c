// The wizard as the driver's scenarios see it: the folders of a scenario,
// the wizard's control identifiers, which page it shows, and the steps that
// most scenarios take through it.
#pragma once

#include <string>

#include "driver.h"

// The scenario's FIXTURES and WORK folders (from the command line) and the
// wizard's fonts, set before the scenario runs.
extern std::string fixtures, work;
extern WizardFonts fonts;

// Control identifiers of the wizard's pages and of its dialogs.
enum {
  kBack = 100, kNext = 101, kCancel = 102, kInfo = 103, kFrame = 104, kStatus = 106, kBrowse = 109,
  kAbortCancel = 108, kAbortContinue = 109, kPromptEdit = 111, kPromptText = 112,
  kYes = 113, kYesToAll = 114, kNo = 115,
};

// FIXTURES\name.
std::string Fixture(const std::string& name);

// The page on screen, told by its controls (the last one a page creates
// among them, so that the page is whole).
enum Page { kWelcome, kDestination, kExtracting, kComplete };

bool OnPage(HWND main, Page page);
// Waits for page, then settleMs for it to paint. False, with a failure
// recorded, when it does not come within timeoutMs or the package ended.
bool WaitPage(Package& package, Page page, int timeoutMs = 20000, int settleMs = 150);

// Where text in font starts when the wizard centres it in window's client
// area.
int Centered(HWND window, HFONT font, const std::string& text);

// Types a folder into the destination edit (as a paste would: the edit does
// not scroll, so typing stops at its visible width).
void EnterDestination(HWND main, const std::string& folder);
// Presses Next on the Destination page after entering folder, which exists.
void ExtractTo(Package& package, const std::string& folder);
// Waits for the package to end with exit code 1, the wizard's; what names
// the way out in a failure.
void ExpectExit(Package& package, const char* what);

// The header line that a package's log begins each run with, as the run of
// package (its full path) into destination ("none" before it has one) with
// switches writes it, its time as "TIME".
std::string LogHeader(const std::string& package, const std::string& destination, const std::string& switches);
// The log at path with the time of each header line written as "TIME", so
// that a log compares whole with LogHeader's lines; a time not written as
// YYYY-MM-DD HH:MM:SS is left as it is, and the comparison fails.
std::string LogWithoutTimes(const std::string& path);
