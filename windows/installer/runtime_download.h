// Downloading a runtime archive from the configured address over the Windows internet functions.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

// How long the download waits after a failed attempt and before asking again for the content length.
// Tests shorten them; a launcher keeps the defaults.
struct DownloadWaits {
    DWORD afterFailedAttemptMillis = 1000;
    DWORD beforeLengthQueryMillis = 300;
};
DownloadWaits& downloadWaits();

// Stores the archive at `address` as "jre.tar.gz" in the current directory, showing progress in
// the progress window when there is one; after three failed attempts the process ends with the
// download-failed message. A failed attempt leaves no "jre.tar.gz" behind.
void downloadRuntime(HWND progressWindow, const wchar_t* address);

// A Content-Length value as the download reads it: a plain decimal number of up to 64 bits, nothing
// else (no sign, no spaces, no digits beyond what 64 bits hold).
std::optional<uint64_t> parseContentLength(const wchar_t* text);
