// Resource and control identifiers of the stub, shared by the resource
// script and the C++ sources.
#pragma once

// The program's icon (32 x 32, 16 colours).
#define IDI_PROGRAM 100

// Dialog templates of the modal prompts.
#define IDD_ABORT 107      // "Abort Extraction"
#define IDD_OVERWRITE 108  // "Confirm Overwrite"
#define IDD_VOLUME 110     // location of the next part
#define IDD_PASSWORD 120   // password of an encrypted file

// Controls of the dialogs.
#define IDC_ABORT_CANCEL 108    // "Ca&ncel": stop the run
#define IDC_ABORT_CONTINUE 109  // "&Continue"
#define IDC_PROMPT_EDIT 111     // the typed location or password
#define IDC_PROMPT_TEXT 112     // the question, set at run time
#define IDC_OVERWRITE_YES 113
#define IDC_OVERWRITE_ALL 114
#define IDC_OVERWRITE_NO 115

// Controls of the wizard's pages; the buttons' identifiers are the commands
// the main window receives.
#define IDC_BACK 100
#define IDC_NEXT 101
#define IDC_CANCEL 102          // "Cancel", or "Finish" on the Complete page
#define IDC_INFO 103            // description box (Welcome), destination edit (Destination)
#define IDC_PROGRESS_FRAME 104
#define IDC_STATUS 106
#define IDC_BROWSE 109
