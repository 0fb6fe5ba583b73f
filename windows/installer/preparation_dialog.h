// The preparation dialog that shows progress while the installer starts.
#pragma once

#include <windows.h>

// Not built yet: registering does nothing, and showing runs the work without a window (in wrapper
// mode only the runtime question, otherwise the whole start-up work).
void registerDialogClass(HINSTANCE instance);
void showPreparationDialog(HINSTANCE instance);
