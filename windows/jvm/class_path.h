// The class path and module path entries of the configuration.
#pragma once

#include <string>

// The entries of configuration entry 121 (class path) or 132 (module path), each followed by ";".
// A mandatory entry that is not there ends the process (message 1006, or 1008 for a variable).
void addPathEntries(int entry, std::string& accumulator);
// Every "*.extension" file directly in `directory`, each followed by ";"; false when the directory
// does not exist.
bool addArchivesOfDirectory(const std::string& directory, const char* extension, std::string& accumulator);
// The uninstaller's part of the class path: the installation's runtime jar below the application
// directory (entry 10003, taken against the launcher's directory), followed by ";". Installer
// framework only; the text grows as needed, however long the directory is.
void addRuntimeJarToClassPath(std::string& classPath);
