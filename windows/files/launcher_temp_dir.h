// The launcher's own temporary directory, created in the temporary base.
#pragma once

#include <string>

#include "empty_directory.h"
#include "owned_handles.h"

// A fresh file name in the 8-bit base; Windows normally creates the empty file, which stays.
std::string makeTempFileName();
// Creates the launcher's temporary directory in the base (10 attempts) and sets launcherTempDir();
// after 10 failures the process ends with message 1009 and "7".
void createLauncherTempDir();
// The launcher's temporary directory (8-bit), empty until created.
std::string& launcherTempDir();
// Removes the launcher's temporary directory with everything in it, unless this is a language restart
// (whose directory belongs to the first start). The error exit runs it on every exit. What cannot be
// removed yet (the Java runtime still holds it open) goes to the leftover handler, when one is set.
void removeLauncherTempDir();
// Set by the installer's entry: hands what stays to a process that removes it once this one has ended.
void setLeftoverHandler(void (*handler)(const RemovalLeftovers&));
// True when this start created the launcher's temporary directory: nothing in it is older.
bool& launcherTempDirIsNew();

// A security descriptor whose protected DACL gives full access to the current user, SYSTEM and the
// Administrators only, inherited by everything created below; no descriptor when it cannot be built.
OwnedLocal privateDirectorySecurity();
// Creates a directory with that descriptor; false as CreateDirectoryW gives it, also when no
// descriptor could be built (the folder is then not made at all rather than made open to others).
bool createPrivateDirectory(const std::wstring& path);
