// The questions the engine asks its front end while a run goes on.
//
// Each program links one implementation: the wizard's dialogs, the terminal
// of ksfx, or the scripted answers of the tests. All of them block until the
// user answers.
#pragma once

// Room of the text exchanged with the location and password prompts.
const int kPromptTextSize = 300;

// "Please insert disk %d in drive %c:". driveIndex is 0 (A:) or 1 (B:).
// Nonzero when the user confirms; 0 on Cancel, which also sets run.abortFlag.
int PromptInsertDisk(int disk, int driveIndex);

// "Please enter the location of part %d of the archive." text[300] holds
// the default answer. Nonzero when the user confirms, with text holding the
// answer (at most 299 characters); 0 on Cancel, text then undefined.
int PromptVolumeLocation(char* text, int part);

// Asks for the password of fileName. 1 after OK, with passwordOut[300]
// holding the typed text (possibly empty) in the code page of the
// traditional cipher's passwords, and utf8Out[300] the same text in UTF-8,
// which AES entries take; 0 after Cancel, which also sets run.abortFlag.
int PromptPassword(const char* fileName, char* passwordOut, char* utf8Out);

// Whether to replace the file named by run.destination.
enum OverwriteAnswer { kOverwriteYes = 0, kOverwriteNo = 1, kOverwriteYesToAll = 2 };
int ConfirmOverwrite();

// 1 when the user confirms stopping the run, 0 to go on.
int ConfirmAbort();

// The retry question after a file failed: text is the formatted message.
enum RetryAnswer { kRetryYes = 0, kRetryNo = 1, kRetryCancel = 2 };
int AskRetry(const char* text);
