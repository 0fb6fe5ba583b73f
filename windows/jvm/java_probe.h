// Is a java executable usable? Its version comes from the per-user cache while the executable is
// unchanged, else from running it with "-version"; then the configured bounds, javaw.exe for GUI
// launchers, and the runtimes that already failed to load in this process decide.
// Paths are 8-bit (the code page of the file functions).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "java_version.h"

// How long a probed executable may run before it is ended.
constexpr DWORD kProbeTimeoutMs = 60000;

// The java executable of a Java home: home\jre\bin\java.exe, else home\bin\java.exe. With
// configuration entry 131 set, home\lib\tools.jar must exist (false otherwise) and the jre form is kept.
bool javaExeForHome(const std::string& home, std::string& javaExe);

// The one test of a java executable. `javaExe` is normalised in place (absolute, lower case, single
// backslashes) and, for a GUI launcher (entry 107 = 1), switched to javaw.exe. `version` receives the
// version text. Without `useCache` the cached version is not read (the probe result is still written).
bool checkJavaExe(std::string& javaExe, std::string& version, const VersionBounds& bounds, bool allowPreRelease,
                  bool useCache);

// Runs the executable with "-version" in a hidden child and reads the version from the first line of
// its standard error. A child that exits with an error leaves kFailedProbeVersion in the cache; one
// that does not end in time is ended and leaves nothing.
bool probeJavaVersion(const std::string& javaExe, const FILETIME& lastWrite, std::string& version);

// Replaces kProbeTimeoutMs for the probes that follow, so tests need not wait a minute.
void setProbeTimeoutForTesting(DWORD milliseconds);

// Removes a variable from the process environment and returns its value, if it had one that could
// be read.
std::optional<std::string> takeEnvironmentVariable(const char* name);
