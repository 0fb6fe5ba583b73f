// Java executables whose JVM library failed to load in this process.
#pragma once

#include <cstddef>
#include <string>

// From this many entries on, addNonWorkingJava tells the caller to stop retrying.
constexpr size_t kNonWorkingJavaLimit = 50;

// Adds a normalised executable path; false from the kNonWorkingJavaLimit-th entry on.
bool addNonWorkingJava(const std::string& javaExe);
// Whether the exact path was added.
bool isNonWorkingJava(const std::string& javaExe);
