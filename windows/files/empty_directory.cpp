#include "empty_directory.h"

#include <windows.h>

#include "ansi_path.h"
#include "native_log.h"
#include "owned_handles.h"
#include "path_forms.h"

namespace {

bool deleteFile(const std::wstring& path) {
    if (DeleteFileW(path.c_str())) return true;
    // A read-only file is deleted once the attribute is off.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    return SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && DeleteFileW(path.c_str());
}

// A path is left over when removing it failed and it is still there.
bool stillThere(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void noteLeftover(std::vector<std::wstring>& list, const std::wstring& path) {
    const DWORD error = GetLastError();
    if (!stillThere(path)) return;
    NativeLog::log(L"could not remove %s (%d)", plainPath(path).c_str(), (int)error);
    list.push_back(longCapablePath(path));
}

// Empties `dir` (a "\\?\" path ending in a backslash). `logged`: the entries of this level are logged
// one a line; the levels below log only what stays, as a runtime holds thousands of files.
void emptyLevel(const std::wstring& dir, bool descend, bool logged, RemovalLeftovers& left) {
    WIN32_FIND_DATAW entry;
    OwnedFind find(FindFirstFileExW((dir + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    if (!find) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = dir + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (logged) NativeLog::log(L"attempting to remove %s (%d)", plainPath(full).c_str(), (int)descend);
            // A junction or directory link is removed itself; what it points to is never touched.
            const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (descend && !link) emptyLevel(full + L"\\", true, false, left);
            // Without descending, a folder that still holds something simply stays.
            if (!RemoveDirectoryW(full.c_str()) && descend) noteLeftover(left.directories, full);
        } else {
            if (logged) NativeLog::log(L"attempting to delete %s", plainPath(full).c_str());
            if (!deleteFile(full)) noteLeftover(left.files, full);
        }
    } while (FindNextFileW(find.get(), &entry));
}

}  // namespace

RemovalLeftovers emptyDirectory(const char* path, bool descend) {
    RemovalLeftovers left;
    if (!path || path[0] == 0 || path[0] == '.') return left;
    NativeLog::log(L"emptying %S", path);
    std::wstring dir = fromAnsiPath(path);
    std::vector<wchar_t> full(32768);
    const DWORD n = GetFullPathNameW(dir.c_str(), (DWORD)full.size(), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return left;
    dir = extendedLengthPath(std::wstring(full.data(), n));
    if (dir.back() != L'\\') dir += L'\\';
    emptyLevel(dir, descend, true, left);
    return left;
}
