/*
 * Answers whether a path exists, and gives its last-write time, by one exact directory listing in
 * either the UTF-16 or the 8-bit form. Every public function calls the findEntry of its character
 * type, which differs only in the listing call. Drive roots, which a listing does not find, are
 * accepted from their text alone and get a zero time.
 */
#include "path_exists.h"

#include <string_view>

#include "owned_handles.h"

namespace {

// "C:\", "C:\." and "C:\.\." name a drive root, which a directory listing does not find.
template <typename Char>
bool isDriveRoot(std::basic_string_view<Char> p) {
    // Only the drive letter, colon and backslash are tested here, so "C:" without a backslash is
    // not a root.
    if (p.size() < 3 || p[1] != ':' || p[2] != '\\') return false;
    Char letter = p[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
    p.remove_prefix(3);
    // After the three-character prefix is cut, "C:\.\." leaves ".\." (size 3) and counts as a
    // root, while "C:\x" leaves "x" and does not.
    return p.empty() || (p.size() == 1 && p[0] == '.') || (p.size() == 3 && p[0] == '.' && p[1] == '\\' && p[2] == '.');
}

bool findEntry(const wchar_t* path, FILETIME* time) {
    if (isDriveRoot(std::wstring_view(path))) {
        if (time) *time = FILETIME{};
        return true;
    }
    WIN32_FIND_DATAW data;
    if (!OwnedFind(FindFirstFileW(path, &data))) return false;  // only the entry's data is wanted
    if (time) *time = data.ftLastWriteTime;
    return true;
}

bool findEntry(const char* path, FILETIME* time) {
    if (isDriveRoot(std::string_view(path))) {
        if (time) *time = FILETIME{};
        return true;
    }
    WIN32_FIND_DATAA data;
    if (!OwnedFind(FindFirstFileA(path, &data))) return false;  // only the entry's data is wanted
    if (time) *time = data.ftLastWriteTime;
    return true;
}

}  // namespace

bool pathExists(const wchar_t* path) { return findEntry(path, nullptr); }
bool pathExists(const char* path) { return findEntry(path, nullptr); }
bool pathExistsA(const char* path) { return findEntry(path, nullptr); }

bool lastWriteTime(const wchar_t* path, FILETIME* time) { return findEntry(path, time); }
bool lastWriteTime(const char* path, FILETIME* time) { return findEntry(path, time); }
