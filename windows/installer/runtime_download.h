// Downloading a runtime archive from the configured address over the Windows internet functions.
#pragma once

#include <windows.h>

// Stores the archive at `address` as "jre.tar.gz" in the current directory, showing progress in
// the progress window when there is one; after three failed attempts the process ends with the
// download-failed message.
void downloadRuntime(HWND progressWindow, const wchar_t* address);
