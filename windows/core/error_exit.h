// Showing failures to the user and leaving the process.
#pragma once

#include <cstdint>

#include "message_ids.h"

// What the error routines need from higher folders, handed to core instead of included by it:
// closing the splash screen before a failure is shown (registered by the entry at start), and removing
// the launcher's temporary directory on exit (registered by launcherTempDir when the directory first
// becomes known, so that every program that has one, probes included, removes it).
void setErrorDisplayHook(void (*hook)());
void setExitCleanupHook(void (*hook)());

void showError(const wchar_t* text);
void showErrorMessage(int32_t id, const wchar_t* parameter = nullptr);
void showErrorMessageA(int32_t id, const char* parameter = nullptr);

// The exit code of a start that found no Java runtime to use (a failure is 1).
constexpr int kNoRuntimeExitCode = 83;

// Stops the launcher's other threads (process_end.h), runs the exit cleanup (the temporary directory
// is removed), then ends the process at once with `code`.
[[noreturn]] void exitLauncher(int code);
// The end that keeps the temporary directory (a normal end, no runtime in quiet mode, extract-and-exit):
// the other threads stopped, the log removed unless it is kept, then the process ends with `code`.
[[noreturn]] void endLauncher(int code);
[[noreturn]] void fatalText(const wchar_t* text);
[[noreturn]] void fatalMessage(int32_t id);
[[noreturn]] void fatalMessageWithText(int32_t id, const wchar_t* parameter = nullptr);
[[noreturn]] void fatalMessageWithTextA(int32_t id, const char* parameter = nullptr);

// Progress output for quiet mode; the caller supplies its own line feed.
void writeConsoleText(const char* text);
