// The four wizard pages: their controls, created on entry and destroyed on
// exit, and the texts and etched lines painted on the main window.
//
// Coordinates are pixels of the 430 x 200 client area.
#include <windows.h>

#include "package/run_state.h"
#include "wizard/resource.h"
#include "wizard/wizard_ui.h"

namespace {

// The bottom row of buttons, the same on every page.
const int kButtonY = 170;
// The three columns start 110 pixels apart, so 100-pixel buttons leave gaps of 10, and the last
// ends at 420, 10 short of the client's right edge. A wider button needs the x positions moved as
// well.
const int kButtonWidth = 100;
const int kButtonHeight = 22;
const int kBackX = 100;
const int kNextX = 210;
const int kCancelX = 320;

const char kNoticeText[] = "Packaged with Kestrune SFX.";

// For a child window the menu argument carries the control's identifier, which comes back to the
// parent in WM_COMMAND. The main window must exist before a page creates its controls, as it is
// their parent.
HWND CreateControl(const char* className, const char* text, DWORD exStyle, DWORD style, int x,
                   int y, int width, int height, int id) {
  return CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width,
                         height, wizard.mainWindow, (HMENU)(INT_PTR)id, wizard.instance, 0);
}

HWND CreateButton(const char* text, DWORD style, int x, int id) {
  return CreateControl("BUTTON", text, 0, WS_TABSTOP | style, x, kButtonY, kButtonWidth,
                       kButtonHeight, id);
}

// The control only borrows the font, so bodyFont must outlive it. The final 1 asks for an
// immediate redraw.
void SetBodyFont(HWND control) {
  SendMessageA(control, WM_SETFONT, (WPARAM)wizard.bodyFont, 1);
}

// Measures with whatever font is selected in dc, so the result only fits text drawn before the
// next SelectObject.
SIZE TextSize(HDC dc, const char* text) {
  SIZE size;
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
  return size;
}

// Centred on the client area; a text wider than the window starts left of 0.
void DrawCentered(HDC dc, const char* text, int y) {
  RECT client;
  GetClientRect(wizard.mainWindow, &client);
  TextOutA(dc, (client.right - TextSize(dc, text).cx) / 2, y, text, lstrlenA(text));
}

void DrawLeft(HDC dc, int x, int y, const char* text) {
  TextOutA(dc, x, y, text, lstrlenA(text));
}

// The rectangle has no height because only its bottom edge is drawn; it leaves 6 pixels free on
// either side of the 430.
void DrawEtchedLine(HDC dc, int y) {
  RECT line = {6, y, 424, y};
  DrawEdge(dc, &line, EDGE_ETCHED, BF_BOTTOM);
}

// The steps every page paints first: the etched line above the buttons and
// the title; leaves bodyFont selected and gives the font to put back.
HGDIOBJ BeginPage(HDC dc, const char* title) {
  DrawEtchedLine(dc, 162);
  // The caller must select this font back when its painting ends, so that dc is not left holding
  // one of the wizard's fonts.
  HGDIOBJ previous = SelectObject(dc, wizard.titleFont);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  // TextOutA fills the cell behind the letters with this colour by default; it matches the window
  // class's background brush, so no box shows around the text.
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  DrawCentered(dc, title, 10);
  SelectObject(dc, wizard.bodyFont);
  return previous;
}

// FillRect leaves out the right and bottom edges, so two fills can share a coordinate without
// overlapping.
void FillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT r = {left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

// Welcome -------------------------------------------------------------------

void CreateWelcomeControls() {
  wizard.nextButton = CreateButton("Next >", BS_DEFPUSHBUTTON, kNextX, IDC_NEXT);
  wizard.cancelButton = CreateButton("Cancel", 0, kCancelX, IDC_CANCEL);
  // The height makes the box end at 146 minus two body lines, just above the hint that
  // PaintWelcomePage draws. With a title height of 25 and a body height of 13 it runs from 40 to
  // 120, and the hint starts at 124. Change these numbers together with those of the painting.
  wizard.infoControl = CreateControl(
      "EDIT", run.settings.description, WS_EX_CLIENTEDGE,
      WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 10,
      wizard.titleTextHeight + 15, 410,
      131 - 2 * wizard.bodyTextHeight - wizard.titleTextHeight, IDC_INFO);
  SetBodyFont(wizard.infoControl);
  SetBodyFont(wizard.cancelButton);
  SetBodyFont(wizard.nextButton);
}

// Pages reuse the same handle fields, so this must run before the next page's controls are
// created; otherwise the old handles are overwritten and their windows stay on screen.
void DestroyWelcomeControls() {
  DestroyWindow(wizard.nextButton);
  DestroyWindow(wizard.cancelButton);
  DestroyWindow(wizard.infoControl);
}

void PaintWelcomePage(HDC dc) {
  HGDIOBJ previous = BeginPage(dc, run.settings.caption);
  char summary[200];
  if (run.settings.multiVolume) {
    lstrcpyA(summary, "This is a multi-volume self-extracting archive.");
  } else {
    char total[27];
    FormatThousands(run.totalSize, total);
    wsprintfA(summary, "This archive contains %ld file(s) totaling %s bytes", (long)run.entryCount,
              total);
  }
  int summaryTop = 158 - TextSize(dc, summary).cy;
  DrawCentered(dc, summary, summaryTop);
  DrawEtchedLine(dc, summaryTop - 4);
  const char* hint = run.settings.tempMode ? "Click 'Next' below to extract and run the setup"
                                           : "Click 'Next' below to select the target directory";
  DrawCentered(dc, hint, summaryTop - TextSize(dc, hint).cy - 8);
  SelectObject(dc, previous);
}

// Destination ---------------------------------------------------------------

void CreateDestinationControls() {
  // The painted texts use the same sum, which keeps the edit box, from row + 28 to row + 52, clear
  // of the line drawn at row + 60.
  int row = wizard.bodyTextHeight + wizard.titleTextHeight;
  wizard.backButton = CreateButton("< Back", 0, kBackX, IDC_BACK);
  wizard.nextButton = CreateButton("Next >", BS_DEFPUSHBUTTON, kNextX, IDC_NEXT);
  wizard.cancelButton = CreateButton("Cancel", 0, kCancelX, IDC_CANCEL);
  // No ES_AUTOHSCROLL: typing stops at the visible width, while a longer
  // proposal or browsed folder is still held whole.
  wizard.destinationEdit = CreateControl("EDIT", run.destination, WS_EX_CLIENTEDGE, WS_BORDER, 16,
                                         row + 28, 300, 24, IDC_INFO);
  wizard.browseButton = CreateControl("BUTTON", "Browse", 0, WS_TABSTOP, 326, row + 29, 80, 22,
                                      IDC_BROWSE);
  SetBodyFont(wizard.backButton);
  SetBodyFont(wizard.nextButton);
  SetBodyFont(wizard.cancelButton);
  SetBodyFont(wizard.destinationEdit);
  SetBodyFont(wizard.browseButton);
}

void DestroyDestinationControls() {
  DestroyWindow(wizard.backButton);
  DestroyWindow(wizard.nextButton);
  DestroyWindow(wizard.cancelButton);
  DestroyWindow(wizard.destinationEdit);
  DestroyWindow(wizard.browseButton);
}

void PaintDestinationPage(HDC dc) {
  HGDIOBJ previous = BeginPage(dc, "Destination Directory");
  const char* next = "Click 'Next' below to extract the files from the archive";
  int h = TextSize(dc, next).cy;
  int row = wizard.bodyTextHeight + wizard.titleTextHeight;
  DrawLeft(dc, 16, wizard.titleTextHeight + 20,
           "The archive will be extracted to the following directory:");
  DrawLeft(dc, 16, row + 60, next);
  // These two lines are placed from the bottom, ending at 154, 8 pixels above the button line,
  // whatever the font's height.
  DrawLeft(dc, 16, 154 - 2 * h,
           "If you wish to extract the archive to a directory other than the one");
  DrawLeft(dc, 16, 154 - h, "displayed above, enter the new directory name and its full path.");
  SelectObject(dc, previous);
}

// Extracting ----------------------------------------------------------------

void CreateExtractingControls() {
  wizard.cancelButton = CreateButton("Cancel", 0, kCancelX, IDC_CANCEL);
  wizard.progressFrame = CreateControl("STATIC", "", 0, WS_DLGFRAME | SS_BLACKFRAME, 10, 169, 300,
                                       24, IDC_PROGRESS_FRAME);
  wizard.infoControl = CreateControl("STATIC", "", WS_EX_CLIENTEDGE, SS_LEFTNOWORDWRAP, 10, 110,
                                     410, 24, IDC_STATUS);
  // Cleared before extraction starts, since a flag still set from before would read as a Cancel of
  // this run.
  run.abortFlag = 0;
  wizard.progressPermille = 0;
  SetBodyFont(wizard.cancelButton);
  SetBodyFont(wizard.infoControl);
}

void DestroyExtractingControls() {
  DestroyWindow(wizard.cancelButton);
  DestroyWindow(wizard.progressFrame);
  DestroyWindow(wizard.infoControl);
}

void PaintExtractingPage(HDC dc) {
  HGDIOBJ previous = BeginPage(dc, "Extracting Files");
  DrawLeft(dc, 16, 70, "Please wait while the files are extracted to the target folder.");
  // The bar is painted through the frame control's own device context, not through dc.
  DrawProgressBar();
  SelectObject(dc, previous);
}

// The bar's inner rectangle, and the width of its blue part.
int ProgressBarWidth(RECT* inner) {
  GetClientRect(wizard.progressFrame, inner);
  // Keeps the fill one pixel inside the frame's client area. The width is multiplied before it is
  // divided, so the fraction survives integer arithmetic: 298 pixels at 500 permille give 149.
  InflateRect(inner, -1, -1);
  // The blue width keeps its low 16 bits, read unsigned.
  return (u16)((inner->right - inner->left) * wizard.progressPermille / 1000);
}

void DrawProgressBar() {
  RECT r;
  int blue = ProgressBarWidth(&r);
  HDC dc = GetDC(wizard.progressFrame);
  // Both parts are painted each time and meet at r.left + blue, so the bar is right after any
  // change of the value, and at 1000 permille the white part is empty.
  FillSolid(dc, r.left, r.top, r.left + blue, r.bottom, RGB(0, 0, 255));
  FillSolid(dc, r.left + blue, r.top, r.right, r.bottom, RGB(255, 255, 255));
  ReleaseDC(wizard.progressFrame, dc);
}

// Complete ------------------------------------------------------------------

void CreateCompleteControls() {
  // Finish carries Cancel's identifier, so the main window receives the same command from either
  // button.
  wizard.cancelButton = CreateButton("Finish", BS_DEFPUSHBUTTON, kCancelX, IDC_CANCEL);
  SetBodyFont(wizard.cancelButton);
}

void PaintCompletePage(HDC dc) {
  HGDIOBJ previous = BeginPage(dc, "Extraction Complete");
  DrawCentered(dc, "The files have been successfully extracted from the archive.", 70);
  DrawCentered(dc, "Select the 'Finish' button to close the archive and continue.", 105);
  DrawCentered(dc, kNoticeText, 140);
  SelectObject(dc, previous);
}

// Formatting ----------------------------------------------------------------

void FormatThousands(i64 value, char* out) {
  // The digits come lowest first; a ',' goes in front of every third from
  // the right but the first.
  // Signed division: the one 64-bit division the stub links already.
  char digits[20];
  int n = 0;
  if (value < 0) value = 0;
  do {
    i64 q = value / 10;
    digits[n++] = (char)('0' + (value - q * 10));
    value = q;
  } while (value);
  while (n) {
    *out++ = digits[--n];
    if (n && n % 3 == 0) *out++ = ',';
  }
  *out = 0;
}
