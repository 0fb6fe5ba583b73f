// Forwarding a later start's command line to the running instance over a mailslot, and the running
// instance's listener that hands each forwarded line to the Java program.
#pragma once

#include <windows.h>

#include <string>

// What a forwarded empty command line is sent as.
constexpr wchar_t kEmptyCommandLine[] = L"__tvk_empty_command_line";

// The mailslot of the instance with process id `pid`.
std::wstring notificationMailslotName(DWORD pid);

// The command line without the program name: behind the first blank after the program (after its
// closing quote when it is quoted), further blanks skipped; empty when nothing follows.
std::wstring commandLineTail(const wchar_t* commandLine);

// Sends `tail` (kEmptyCommandLine when empty) to the mailslot of `ownerPid`, retrying the open while
// the owner may still be creating it. Failures are logged only.
void forwardCommandLine(DWORD ownerPid, const std::wstring& tail);

// Creates this process's mailslot and starts the thread that listens to it; false (logged) when the
// mailslot cannot be created.
bool startCommandLineListener();
