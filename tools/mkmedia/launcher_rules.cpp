#include "launcher_rules.h"

#include <algorithm>
#include <cstdlib>

#include "file_bytes.h"
#include "runtime_archive.h"
#include "sha256_text.h"

namespace mkmedia {

namespace {

// The installer puts the included jars of its temporary directory and of its "user" folder on the
// class path, and calls the framework's launcher class from them. A jar given by the class path or
// module path entries may hold it instead; the uninstaller takes the installation's.
std::string runtimeJarProblem(const MediaDescription& d) {
    if (d.uninstaller || !configValue(d, ConfigId::ProductFamily).starts_with("i")) return {};
    if (!configValue(d, ConfigId::ClassPath).empty() || !configValue(d, ConfigId::ModulePath).empty()) return {};
    const std::string top = kRuntimeJarName, user = std::string("user\\") + kRuntimeJarName;
    const bool included = std::any_of(d.files.begin(), d.files.end(), [&](const IncludedFile& file) {
        const std::string name = caseFreeName(file.name);
        return name == top || name == user;
    });
    if (included) return {};
    return std::string("no included file \"") + kRuntimeJarName +
           "\": the launcher calls com.tarvelink.runtime.launcher.WinLauncher from the included jars and "
           "would end with \"Couldn't load main class.\"; add \"file " + kRuntimeJarName + " PATH\"";
}

std::string runtimeArchiveFault(const MediaDescription& d) {
    for (const IncludedFile& file : d.files) {
        if (caseFreeName(file.name) != kRuntimeArchiveName) continue;
        std::vector<uint8_t> bytes = file.bytes;
        std::string why;
        if (!file.useBytes && !readWholeFile(file.source, bytes, &why)) return "'" + file.name + "': " + why;
        std::string refusal = runtimeArchiveRefusal("'" + file.name + "' (" + displayPath(file.source) + ")", bytes, jvmLookup(d));
        if (!refusal.empty()) return refusal;
    }
    return {};
}

// A digest the launcher cannot read is one no download can meet.
std::string runtimeDigestProblem(const MediaDescription& d) {
    const std::string digest = configValue(d, ConfigId::RuntimeDownloadSha256);
    if (digest.empty() || parseSha256Text(digest)) return {};
    return "configuration entry " + std::to_string(ConfigId::RuntimeDownloadSha256) +
           " (the downloaded runtime's SHA-256) is not 64 hex digits: '" + digest + "'";
}

}  // namespace

JvmLookup jvmLookup(const MediaDescription& d) {
    return {configValue(d, ConfigId::PreferredJvmLibraryFolder), std::strtol(configValue(d, ConfigId::JdkRequired).c_str(), nullptr, 10) != 0};
}

std::string launcherRefusal(const MediaDescription& d) {
    for (std::string (*rule)(const MediaDescription&) : {runtimeJarProblem, runtimeArchiveFault, runtimeDigestProblem}) {
        std::string problem = rule(d);
        if (!problem.empty()) return problem;
    }
    return {};
}

}  // namespace mkmedia
