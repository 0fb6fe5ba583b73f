// The comparisons made with Java version texts: the configured bounds, pre-release runtimes, newer than.
#pragma once

#include <string>

#include "java_version_text.h"

// The configured minimum (entry 126) and maximum (entry 127); an empty version is no bound.
struct VersionBounds {
    JavaVersion minimum;
    JavaVersion maximum;
};

// Reads and logs the configured bounds of one search.
VersionBounds readVersionBounds();

// For texts that only name a version line (registry keys): a bound is met once the text runs out.
bool isVersionInRange(const char* text, const VersionBounds& bounds);
// For versions a Java executable reported: pre-release rule, then both bounds in full.
bool isAcceptableVersion(const char* text, const VersionBounds& bounds, bool allowPreRelease);
// Why isAcceptableVersion refuses a version ("below 17", "above 21", "a pre-release"); empty when it
// accepts it.
std::string versionRefusal(const char* text, const VersionBounds& bounds, bool allowPreRelease);
// True when a is strictly newer than b.
bool isNewerVersion(const char* a, const char* b);
