// The forms the system gives of a path (short, long) and the Windows directory, each whole or empty.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What a system call fills into a buffer of the given size, returning the length written or, when the
// buffer is too small, the size it needs: asked once more with that size. Empty when the call fails.
template <typename Char, typename Call>
std::basic_string<Char> systemText(Call call) {
    std::vector<Char> buffer(MAX_PATH + 1);
    DWORD n = call(buffer.data(), (DWORD)buffer.size());
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = call(buffer.data(), (DWORD)buffer.size());
    }
    return n > 0 && n < buffer.size() ? std::basic_string<Char>(buffer.data(), n) : std::basic_string<Char>();
}

// The 8.3 form of an existing path; empty when there is none.
std::string shortForm(const std::string& path);
std::wstring shortForm(const std::wstring& path);
// The long form of an existing path; empty when it cannot be had.
std::string longForm(const std::string& path);
std::wstring longForm(const std::wstring& path);
// The "\\?\" form of an absolute path ("\\?\C:\...", "\\?\UNC\server\..."), which the file functions
// take at any length and without rewriting its names; a path in that form stays as it is.
std::wstring extendedLengthPath(const std::wstring& path);
// The plain form for a path short enough for it, else the "\\?\" form: for lists other programs read.
std::wstring longCapablePath(const std::wstring& path);
// The plain form of a path that may be in the "\\?\" form.
std::wstring plainPath(const std::wstring& path);
std::string windowsDirectoryA();
std::wstring windowsDirectoryW();
