// The places a runtime search looked at and why each was refused, so that a start ending without a
// runtime can say in its log what it tried. The search clears the record when it begins; each test
// adds to it where it refuses.
// Texts are 8-bit (the code page of the file functions), as the search's paths are.
#pragma once

#include <string>
#include <vector>

struct RefusedRuntime {
    std::string place;   // a java executable, a Java home, a variable's name, "PATH", the registry
    std::string reason;  // "found 16.0.2, below 17", "not found", "not set", ...
};

// The reason for an executable whose JVM library failed to load in this process.
constexpr char kJvmLibraryNotLoaded[] = "its JVM library did not load";

void forgetRefusedRuntimes();
// A place and reason noted before are not noted again (the fallback pass tests directories twice).
void noteRefusedRuntime(const std::string& place, const std::string& reason);
const std::vector<RefusedRuntime>& refusedRuntimes();

// Logs the accepted versions (entries 126 and 127) and every refused place, one line each.
void logRefusedRuntimes();
