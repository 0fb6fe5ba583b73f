#include "java_version.h"

#include <cstring>
#include <string>

#include "appended_block.h"
#include "native_log.h"

// An unset entry parses to an empty version, and meetsBound then compares nothing and returns
// true, so that side has no bound.
VersionBounds readVersionBounds() {
    std::string minimum = dupConfigString(ConfigId::MinJavaVersion);
    std::string maximum = dupConfigString(ConfigId::MaxJavaVersion);
    NativeLog::log(L"MinVersion: %S, MaxVersion: %S", minimum.c_str(), maximum.c_str());
    return {JavaVersion::parse(minimum.c_str()), JavaVersion::parse(maximum.c_str())};
}

bool isVersionInRange(const char* text, const VersionBounds& bounds) {
    JavaVersion version = JavaVersion::parse(text);
    return JavaVersion::meetsBound(version, bounds.minimum, false, true) &&
           JavaVersion::meetsBound(version, bounds.maximum, true, true);
}

bool isAcceptableVersion(const char* text, const VersionBounds& bounds, bool allowPreRelease) {
    return versionRefusal(text, bounds, allowPreRelease).empty();
}

std::string versionRefusal(const char* text, const VersionBounds& bounds, bool allowPreRelease) {
    // The rule applies only when neither the caller nor entry AllowPreReleaseJava allows
    // pre-releases; a null text skips it and parses to an empty version.
    if (!allowPreRelease && getConfigInt(ConfigId::AllowPreReleaseJava) == 0 && text &&
        (strstr(text, "beta") || strstr(text, "-ea") || strstr(text, "-rc"))) {
        NativeLog::log(L"beta vm not allowed");
        return "a pre-release";
    }
    JavaVersion version = JavaVersion::parse(text);
    // Missing components count as 0 here: "17" against a minimum of "17.0.2" gives "below 17.0.2",
    // while "21.0.1" against a maximum of "21" compares one component and passes.
    if (!JavaVersion::meetsBound(version, bounds.minimum, false, false)) return "below " + bounds.minimum.text();
    if (!JavaVersion::meetsBound(version, bounds.maximum, true, false)) return "above " + bounds.maximum.text();
    return {};
}

// Components of a are walked in order; b running out first makes a newer ("17.0.2" against
// "17.0"), and the first difference decides; equal texts give false.
bool isNewerVersion(const char* a, const char* b) {
    JavaVersion newer = JavaVersion::parse(a), older = JavaVersion::parse(b);
    for (size_t i = 0; i < newer.components.size(); ++i) {
        if (i >= older.components.size()) return true;
        if (newer.components[i] != older.components[i]) return newer.components[i] > older.components[i];
    }
    return false;
}
