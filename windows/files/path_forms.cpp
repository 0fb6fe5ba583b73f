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
