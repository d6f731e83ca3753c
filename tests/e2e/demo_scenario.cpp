// make demo's walk through the wizard's four pages, with a screenshot of
// each (not a test: scripts/demo.py runs it and keeps the pictures).
#include <stdlib.h>

#include "scenarios.h"
#include "wizard.h"

namespace {

int pause;   // milliseconds on each page (KSFX_DEMO_PAUSE)

// Photographs the package's window as NAME once the page's title is on
// screen (a first start paints late).
void Show(Package& p, const char* name, const char* title) {
  for (int i = 0; i < 200 && !ShowsText(p.main, fonts.title, title, Centered(p.main, fonts.title, title), 10);
       i++)
    Sleep(50);
  Sleep(pause);
  if (!Photograph(p.main, name, work)) Fail("no screenshot %s", name);
}

// Takes the started package through Welcome and Destination to the
// overwrite question, photographs the Extracting page behind it as shot,
// and answers Yes to All. False when the question did not come.
bool ShowExtracting(Package& p, const char* shot) {
  ClickId(p.main, kNext);
  HWND question = WaitDialog(p, "Confirm Overwrite");
  if (!question) {
    Fail("no overwrite question");
    return false;
  }
  // The question steps aside while the page behind it is photographed.
  RECT r;
  GetWindowRect(question, &r);
  SetWindowPos(question, 0, -2000, -2000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Show(p, shot, "Extracting Files");
  SetWindowPos(question, 0, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Sleep(pause);
  ClickId(question, kYesToAll);
  return true;
}

}  // namespace

// The walk through the four pages of FIXTURES\setup.exe, extracting to the
// folder the package proposes (where an older readme.txt waits, so that the
// run stops at the overwrite question long enough to show the Extracting
// page), with a pause of KSFX_DEMO_PAUSE milliseconds on each; then the
// Extracting page of FIXTURES\greek.exe, whose entries have Greek names
// (an older one waits too). For each page it prints "shot NAME X Y WIDTH
// HEIGHT" (the window on the desktop) and waits for WORK\NAME.png, which the
// demo script takes from the X display (a capture through GDI misses the
// Welcome page under Wine).
void Demo() {
  char text[16] = "400";
  GetEnvironmentVariableA("KSFX_DEMO_PAUSE", text, sizeof text);
  pause = atoi(text);
  Package p;
  if (!Start(p, Fixture("setup.exe"), fixtures) || !WaitPage(p, kWelcome)) return;
  Show(p, "1-welcome", "Kestrune SFX Demo");
  ClickId(p.main, kNext);
  if (!WaitPage(p, kDestination)) return;
  Show(p, "2-destination", "Destination Directory");
  if (!ShowExtracting(p, "3-extracting")) return;
  if (!WaitPage(p, kComplete)) return;
  Show(p, "4-complete", "Extraction Complete");
  ClickId(p.main, kCancel);
  ExpectExit(p, "Finish");

  Package greek;
  if (!Start(greek, Fixture("greek.exe"), fixtures) || !WaitPage(greek, kWelcome)) return;
  ClickId(greek.main, kNext);
  if (!WaitPage(greek, kDestination) || !ShowExtracting(greek, "5-extracting-greek")) return;
  if (!WaitPage(greek, kComplete)) return;
  ClickId(greek.main, kCancel);
  ExpectExit(greek, "Finish");
}
