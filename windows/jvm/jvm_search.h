// Finding an installed Java runtime when the launcher is not told which one to use. A fixed frame of
// steps surrounds the configured search sequence (entry 128); each candidate is tested with
// checkJavaExe, and each that passes has its JVM library loaded at once. The first library that loads
// ends the search; a candidate that passes but does not load is remembered, so that the caller can
// name it when nothing loads.
// Paths and texts are 8-bit (the code page of the file functions).
#pragma once

#include <windows.h>

#include <string>

#include "java_version.h"

// Where the search found the runtime it reports.
enum class JvmLocationKind {
    None = 0,                 // no candidate passed
    SearchPath = 1,           // an S entry: java.exe in a directory of PATH
    Directory = 2,            // an A, B or R entry, a location file, or the fallback pass
    EnvironmentVariable = 3,  // an E entry or one of the two fixed variables
    Registry = 4,             // the Windows Java registry, located runtimes, or a previous installation
};

struct JvmSearchResult {
    HMODULE module = nullptr;  // the loaded JVM library; nullptr when none loaded
    // The last candidate that passed its test, whether or not its library loaded.
    JvmLocationKind kind = JvmLocationKind::None;
    std::string javaExe;
    std::string version;
    // Names the location in a message: the directory, the variable's name or the search path entry's
    // text. A registry find leaves it as an earlier candidate set it.
    std::string location;
};

JvmSearchResult findJvm();

// Tests a directory as a Java home. The directory is taken relative to the launcher's directory,
// made absolute and lower-cased; packed libraries are completed; then its java executable is checked
// (version cache used). `javaExe` holds the executable either way; with `acceptRegardless` the result
// is always true.
bool testJavaHome(std::string& javaExe, std::string& version, const std::string& directory,
                  const VersionBounds& bounds, bool allowPreRelease, bool acceptRegardless);
// Tests the Java home that an environment variable names; forward slashes count as backslashes.
// An unset or empty variable gives false.
bool testJavaHomeVariable(std::string& javaExe, std::string& version, const char* name,
                          const VersionBounds& bounds);
// Tests the first java.exe found in the absolute directories of PATH, in order. Neither the launcher's
// own directory nor the current one is searched: a java.exe planted beside a setup file is never run.
bool findJavaOnSearchPath(std::string& javaExe, std::string& version, const VersionBounds& bounds);
