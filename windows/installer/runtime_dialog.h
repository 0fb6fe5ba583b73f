// Asking the user for a Java runtime when none was found: download one or pick a "java.exe".
#pragma once

#include <windows.h>

#include <string>

// Downloads a runtime without asking when the configuration says so (and "-manual" was not given),
// otherwise asks in the runtime dialog, owned by the progress window when there is one. A downloaded
// archive is then prepared like an included one; a located runtime is already loaded.
void askForRuntime(HWND progressWindow);

// The runtime dialog's text: `message` (20005 or 20006) with "64" in place of its first "%S" and "%"
// for each "%%", as a printf-style format would show it, then the version bounds that are set,
// " (" label " " version, joined by ", " and closed by ")". The message is never used as a format:
// any other "%" in a translation stays as it is.
std::wstring runtimeDialogText(const std::wstring& message, const std::wstring& minimumLabel,
                               const std::string& minimum, const std::wstring& maximumLabel,
                               const std::string& maximum);

// Lets the user pick a "java.exe" in an open-file dialog owned by `dialog` and loads it (errors shown);
// a runtime that loads is recorded among the located ones. False when cancelled or it does not load.
bool locateRuntime(HWND dialog);
