// Java version texts (1.8.0_45, 11.0.2, 17.0.2+8, 21-ea) parsed into their numeric components, as
// every comparison of versions reads them. Portable C++: the setup-file builder checks configured
// versions with the same reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JavaVersion {
    std::vector<int32_t> components;

    static JavaVersion parse(const char* text);
    // Only as many components are compared as the bound has. Without `prefixMode` a candidate
    // that runs out of components counts them as 0; with it, it passes at that point.
    static bool meetsBound(const JavaVersion& candidate, const JavaVersion& bound, bool isMaximum, bool prefixMode);
    // The feature release: 8 for 1.8.0_45, 11 for 11.0.2; -1 for an empty version.
    static int featureNumber(const JavaVersion& version);
    // The components as compared, joined by '.': "17", "1.8.0.45".
    std::string text() const;
};

// Empty when `text` reads as it is written: at least one component, and every piece between the
// separators a decimal number of at most 2147483647. Otherwise why not ("'ea' reads as 0").
std::string versionTextProblem(const std::string& text);
