// The launcher's own temporary directory, created in the temporary base.
#pragma once

#include <string>

// A fresh file name in the 8-bit base; Windows normally creates the empty file, which stays.
std::string makeTempFileName();
// Creates the launcher's temporary directory in the base (10 attempts) and sets launcherTempDir();
// after 10 failures the process ends with message 1009 and "7".
void createLauncherTempDir();
// The launcher's temporary directory (8-bit), empty until created.
std::string& launcherTempDir();
// Empties and removes the launcher's temporary directory, unless this is a language restart (whose
// directory belongs to the first start). The error exit runs it on every exit.
void removeLauncherTempDir();
