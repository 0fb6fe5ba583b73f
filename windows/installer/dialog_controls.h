// What the installer's two dialogs (the preparation dialog and the runtime dialog) and the download
// that fills the first share: the templates and controls of the program's resources, centring and
// message texts.
#pragma once

#include <windows.h>

// Dialog templates of the program's resources.
constexpr int kPreparationDialog = 103;
constexpr int kRuntimeDialog = 104;

// Controls of the preparation dialog: the progress bar, the main text, the status line below it
// (hidden until a download shows it), the program's icon. The runtime dialog has the same main text.
constexpr int kProgressBarControl = 1001;
constexpr int kMainTextControl = 1003;
constexpr int kStatusTextControl = 1002;
constexpr int kProgramIcon = 1001;

// Buttons of the runtime dialog.
constexpr int kRuntimeDownloadButton = 1004;
constexpr int kRuntimeLocateButton = 1005;

// Centres `window` on its parent, or on the desktop when it has none, keeping its size.
void centerWindow(HWND window);

// Sets the text of a dialog's control (or of the dialog itself with id 0) to a message.
void setMessageText(HWND dialog, int control, int messageId);
