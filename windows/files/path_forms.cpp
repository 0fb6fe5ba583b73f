/*
 * Wraps the system's short-name, long-name and Windows-directory calls in systemText, so each
 * gives the whole text or an empty string. It also moves a path between the plain and the "\\?\"
 * forms by its prefix alone, without touching the file system.
 */
#include "path_forms.h"

std::string shortForm(const std::string& path) {
    return systemText<char>([&path](char* b, DWORD n) { return GetShortPathNameA(path.c_str(), b, n); });
}
std::wstring shortForm(const std::wstring& path) {
    return systemText<wchar_t>([&path](wchar_t* b, DWORD n) { return GetShortPathNameW(path.c_str(), b, n); });
}
std::string longForm(const std::string& path) {
    return systemText<char>([&path](char* b, DWORD n) { return GetLongPathNameA(path.c_str(), b, n); });
}
std::wstring longForm(const std::wstring& path) {
    return systemText<wchar_t>([&path](wchar_t* b, DWORD n) { return GetLongPathNameW(path.c_str(), b, n); });
}
std::string windowsDirectoryA() {
    return systemText<char>([](char* b, DWORD n) { return (DWORD)GetWindowsDirectoryA(b, n); });
}
std::wstring windowsDirectoryW() {
    return systemText<wchar_t>([](wchar_t* b, DWORD n) { return (DWORD)GetWindowsDirectoryW(b, n); });
}

std::wstring extendedLengthPath(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\")) return path;
    // "\\server\share\x" becomes "\\?\UNC\server\share\x": substr(2) drops the two leading
    // backslashes, which the prefix replaces.
    if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

std::wstring plainPath(const std::wstring& path) {
    // substr(8) cuts the eight characters of "\\?\UNC\" and restores the two backslashes of a
    // network path.
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

std::wstring longCapablePath(const std::wstring& path) {
    const std::wstring plain = plainPath(path);
    // A plain path of 259 characters stays plain, while one of 260 (MAX_PATH) or more gets the
    // prefix.
    return plain.size() < MAX_PATH ? plain : extendedLengthPath(plain);
}
