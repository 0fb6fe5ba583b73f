// Relative paths resolved against the launcher's directory, a file's directory or the current one.
#pragma once

#include <string>

#include "launcher_path.h"

// A relative path is prefixed with the directory of `baseFile` (its full path, file part cut) or,
// without one, with the launcher's directory; then backslash runs are collapsed.
std::string resolvePath(const std::string& path, const char* baseFile = nullptr);
std::wstring resolvePath(const std::wstring& path, DirectoryForm form, const wchar_t* baseFile = nullptr);

// The system's full path of `path` taken against the current directory; "" when it has none.
std::string fullPathFromCurrentDirectory(const std::string& path);
std::wstring fullPathFromCurrentDirectory(const std::wstring& path);
// The current directory, without a trailing backslash unless it is a root.
std::string currentDirectory();
std::wstring currentDirectoryW();

enum class PathCase { Lower, Keep };
// resolvePath against the launcher's directory, then the system's full path, lower-cased A to Z
// unless the case is kept, and backslash runs collapsed.
std::string fullPath(const std::string& path, PathCase letterCase = PathCase::Lower);
std::wstring fullPath(const std::wstring& path, DirectoryForm form, PathCase letterCase = PathCase::Lower);
