// Asking the user for a Java runtime when none was found: download one or pick a "java.exe".
#pragma once

#include <windows.h>

// Buttons of the runtime dialog.
constexpr int kRuntimeDownloadButton = 1004;
constexpr int kRuntimeLocateButton = 1005;

// Downloads a runtime without asking when the configuration says so (and "-manual" was not given),
// otherwise asks in the runtime dialog, owned by the progress window when there is one. A downloaded
// archive is then prepared like an included one; a located runtime is already loaded.
void askForRuntime(HWND progressWindow);
