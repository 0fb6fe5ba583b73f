// The launcher's diagnostic trace: one time-stamped UTF-8 line per event.
#pragma once

#include <cstdarg>
#include <string>

namespace NativeLog {

// Formats are UTF-16 printf-style: "%s" takes a UTF-16 string, "%S" an 8-bit string.
void log(const wchar_t* format, ...);
void error(const wchar_t* format, ...);

// The log file's path, or nullptr when there is none. Asking keeps the file after the process ends.
const wchar_t* path();

// Where the log file goes: the caller's folder, asked for when the first line is written (the folder's
// choice may itself log). Set before the first line; without one, or when it gives nothing, "c:\".
using FolderSource = std::wstring (*)();
void setFolderSource(FolderSource source);

// Deletes the log file unless it was requested or its path was handed out.
void removeAtExit();

// Lines of every thread are gathered, each with its time stamp taken when it was logged, and written
// together in the order they came: every 100 ms, when the last batch ends, and when the process ends
// (writeGatheredLines). For the many lines of a long step, which would otherwise open and close the
// file once a line. Batches may nest.
void beginBatch();
void endBatch();
// The lines of the scope it lives in are gathered.
struct Batch {
    Batch() { beginBatch(); }
    ~Batch() { endBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};
// Writes the gathered lines now, and every later line at once: the process ends.
void writeGatheredLines();

}  // namespace NativeLog

// Formats with the system C runtime's wide rules ("%s" UTF-16, "%S" 8-bit) into a growable string.
std::wstring formatWide(const wchar_t* format, ...);
std::wstring formatWideV(const wchar_t* format, va_list args);
