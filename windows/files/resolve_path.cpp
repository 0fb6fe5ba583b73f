/*
 * Makes relative paths absolute by prefixing either the directory of a base file or the launcher's
 * directory, and asks the system for full paths and the current directory. resolvePath only joins
 * texts and collapses backslash runs. fullPath then also passes the result through
 * GetFullPathName, which settles "." and ".." against the current directory, and it lower-cases
 * the result unless told to keep the case.
 */
#include "resolve_path.h"

#include <vector>

#include "ansi_path.h"
#include "launch_state.h"
#include "launcher_path.h"
#include "path_text.h"

std::wstring fullPathFromCurrentDirectory(const std::wstring& path) {
    std::vector<wchar_t> buffer(kTextUnits);
    DWORD n = GetFullPathNameW(path.c_str(), (DWORD)buffer.size(), buffer.data(), nullptr);
    // When the buffer is too small, the call returns the size it needs including the terminator,
    // so n units are enough. If a second call still returns n or more, the result is empty.
    if (n >= buffer.size()) {
        buffer.resize(n);
        n = GetFullPathNameW(path.c_str(), (DWORD)buffer.size(), buffer.data(), nullptr);
    }
    return n > 0 && n < buffer.size() ? std::wstring(buffer.data(), n) : std::wstring();
}

std::string fullPathFromCurrentDirectory(const std::string& path) {
    std::vector<char> buffer(kTextUnits);
    DWORD n = GetFullPathNameA(path.c_str(), (DWORD)buffer.size(), buffer.data(), nullptr);
    if (n >= buffer.size()) {
        buffer.resize(n);
        n = GetFullPathNameA(path.c_str(), (DWORD)buffer.size(), buffer.data(), nullptr);
    }
    return n > 0 && n < buffer.size() ? std::string(buffer.data(), n) : std::string();
}

std::string currentDirectory() {
    // Asked with size 0, the call returns the length including the terminating null. The second
    // call returns the length without it, so resize drops the terminator.
    std::string directory(GetCurrentDirectoryA(0, nullptr), '\0');
    directory.resize(GetCurrentDirectoryA((DWORD)directory.size(), directory.data()));
    return directory;
}

std::wstring currentDirectoryW() {
    std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
    directory.resize(GetCurrentDirectoryW((DWORD)directory.size(), directory.data()));
    return directory;
}

namespace {

// The directory of a file's full path, with its trailing backslash.
template <typename Text>
Text directoryOfFile(const Text& file) {
    Text full = fullPathFromCurrentDirectory(file);
    size_t slash = full.find_last_of('\\');
    return slash == Text::npos ? Text() : full.substr(0, slash + 1);
}

}  // namespace

std::string resolvePath(const std::string& path, const char* baseFile) {
    std::string resolved = path;
    if (isRelativePath(path.c_str())) {
        if (baseFile) {
            // Cut as UTF-16, where no trailing byte of a double-byte character can pass for a backslash.
            std::wstring directory = directoryOfFile(fromAnsiPath(baseFile));
            bool lossless = false;
            std::string ansiDirectory = toAnsiPath(directory, &lossless);
            // When the UTF-16 directory does not convert back without loss, the 8-bit base file's
            // own path is cut at its last backslash instead.
            resolved = (lossless ? ansiDirectory : directoryOfFile(std::string(baseFile))) + path;
        } else {
            // With no base file, a relative path is taken against the launcher's directory rather
            // than the current one.
            resolved = launcherDirectory() + path;
        }
    }
    collapseBackslashes(resolved);
    return resolved;
}

std::wstring resolvePath(const std::wstring& path, DirectoryForm form, const wchar_t* baseFile) {
    std::wstring resolved = path;
    if (isRelativePath(path.c_str()))
        resolved = (baseFile ? directoryOfFile(std::wstring(baseFile)) : launcherDirectory(form)) + path;
    collapseBackslashes(resolved);
    return resolved;
}

std::string fullPath(const std::string& path, PathCase letterCase) {
    std::string resolved = resolvePath(path);
    std::string full = fullPathFromCurrentDirectory(resolved);
    // A path the system cannot make full is kept as resolved rather than returned empty.
    if (full.empty()) full = resolved;
    if (letterCase == PathCase::Lower) toLowerPath(full);
    // Collapsing comes last, so runs that the lower-casing step leaves in place are joined as
    // well.
    collapseBackslashes(full);
    return full;
}

std::wstring fullPath(const std::wstring& path, DirectoryForm form, PathCase letterCase) {
    std::wstring resolved = resolvePath(path, form);
    std::wstring full = fullPathFromCurrentDirectory(resolved);
    if (full.empty()) full = resolved;
    if (letterCase == PathCase::Lower) toLowerPath(full);
    collapseBackslashes(full);
    return full;
}
