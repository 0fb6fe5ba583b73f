// The preparation dialog that shows progress while the installer starts.
#pragma once

#include <windows.h>

// Registers "MyDialogClass", the window class of the preparation dialog.
void registerDialogClass(HINSTANCE instance);

// Shows the preparation dialog modally; its thread runs the runtime question (wrapper mode) or the
// whole start-up work with the dialog as progress window. Returns 0 when that work ended the dialog
// (the question was answered, or the Java program has finished). A cancel ends the process with 0.
// When the dialog cannot be shown at all (no display), the work runs on this thread without a window.
int showPreparationDialog(HINSTANCE instance);

// Ends the preparation dialog with 0, from any thread.
void endPreparationDialog(HWND dialog);
// The Java program did not show a window in time: the process ends with message 20014, through the
// preparation dialog's own thread when the progress window is that dialog (the caller returns), else
// at once on the calling thread (an outside wrapper's window).
void reportStartupTimeout(HWND progressWindow);
