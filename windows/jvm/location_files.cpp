/*
 * Builds the paths of the location files under the application directory and the launcher's
 * temporary directory, and reads the first line of such a file.
 */
#include "location_files.h"

#include <string>

#include "appended_block.h"
#include "launcher_temp_dir.h"
#include "owned_handles.h"
#include "resolve_path.h"

namespace {

std::string withoutTrailingBackslashes(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

}  // namespace

bool readLocationFile(const std::string& path, std::string& line) {
    // The sharing flags let a file that another process still holds open for writing be read.
    OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;

    std::string text;
    size_t end = std::string::npos;
    char chunk[4096];
    DWORD got = 0;
    // The text is read in 4 KB chunks until a line feed shows up or a read fails or returns
    // nothing; each search starts where the new chunk begins.
    while (end == std::string::npos && ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
        size_t searched = text.size();
        text.append(chunk, got);
        end = text.find('\n', searched);
    }
    // An empty file is false, while a file holding only "\n" gives true with an empty line.
    if (text.empty()) return false;
    if (end != std::string::npos) text.erase(end);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    line = std::move(text);
    return true;
}

std::string applicationDirectory() {
    return withoutTrailingBackslashes(fullPath(dupConfigString(ConfigId::ApplicationDirectory), PathCase::Keep));
}

std::string preferredLocationFile() { return applicationDirectory() + "\\.tarvelink\\pref_jre.cfg"; }

std::string installerLocationFile() { return applicationDirectory() + "\\.tarvelink\\inst_jre.cfg"; }

std::string temporaryInstallerLocationFile() {
    const std::string directory = withoutTrailingBackslashes(launcherTempDir());
    // When there is no temporary directory, the result is empty rather than "\inst_jre.cfg".
    return directory.empty() ? std::string() : directory + "\\inst_jre.cfg";
}
