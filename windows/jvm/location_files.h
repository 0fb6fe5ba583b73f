// Files that name a Java runtime's location, and the folders they live in.
#pragma once

#include <string>

// The first line of a file, any length, without its trailing carriage returns and line feeds.
// False when the file cannot be opened or holds no line at all; an empty first line is a line.
bool readLocationFile(const std::string& path, std::string& line);
// Entry 10003 resolved against the launcher's directory and made absolute, its case kept; no
// trailing backslash.
std::string applicationDirectory();
// "pref_jre.cfg" and "inst_jre.cfg" in the application directory's ".tarvelink" folder.
std::string preferredLocationFile();
std::string installerLocationFile();
// "inst_jre.cfg" in the launcher's temporary directory; empty while there is none.
std::string temporaryInstallerLocationFile();
