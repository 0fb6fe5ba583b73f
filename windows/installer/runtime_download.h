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
// download-failed message and no "jre.tar.gz" left. When the setup file gives the archive's SHA-256,
// the archive is hashed while it is written and one of another digest fails its attempt. An attempt
// that breaks off keeps what it got for the next one when the server announced byte ranges; the next
// asks for the rest, and the hash goes on where it stopped.
void downloadRuntime(HWND progressWindow, const wchar_t* address);

// A Content-Length value as the download reads it: a plain decimal number of up to 64 bits, nothing
// else (no sign, no spaces, no digits beyond what 64 bits hold).
std::optional<uint64_t> parseContentLength(const wchar_t* text);

// A Content-Range value of a partial answer, "bytes FIRST-LAST/TOTAL" (TOTAL may not be "*" here:
// the rest is appended only to the archive of that length).
struct ContentRange {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t total = 0;
    bool operator==(const ContentRange&) const = default;
};
std::optional<ContentRange> parseContentRange(const wchar_t* text);
