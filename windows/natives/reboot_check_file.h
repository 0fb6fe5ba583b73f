// The reboot check file: an empty file that Windows deletes at the next reboot, whose path is kept
// in the registry, so the Java side of a later start can tell whether the machine has rebooted since.
#pragma once

#include <string>

// Creates the file in the temporary directory, schedules its deletion at the next reboot and records
// its path as "RebootCheckFile" under HKLM and HKCU. Nothing is recorded when no file can be created
// or scheduled.
void createRebootCheckFile();

// Where Windows gives no unique name: creates a new empty file named "zta" and a pseudo-random number
// in `directory`. Its path; empty when no file could be created.
std::wstring createFallbackCheckFile(const std::wstring& directory);
