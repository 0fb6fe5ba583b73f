// Path texts: relative or absolute, backslash runs, case. Every path of the launcher exists in an 8-bit
// form (the code page of the file functions, for 8-bit Windows calls and for JVM options) and a UTF-16
// form; most operations come in both.
#pragma once

#include <string>
#include <vector>

// True for paths shorter than 3 characters; a leading double quote is skipped (the path then needs 4).
// False for "X:\..." and for paths beginning with two backslashes; true otherwise, so "C:/x" and "\x"
// count as relative.
bool isRelativePath(const char* path);
bool isRelativePath(const wchar_t* path);

// In place: every run of backslashes becomes one, except that a run of two or more at the very start
// becomes exactly two (a network path keeps its prefix). Returns the new length.
size_t collapseBackslashes(char* path);
size_t collapseBackslashes(wchar_t* path);
size_t collapseBackslashes(std::string& path);
size_t collapseBackslashes(std::wstring& path);

// The pieces of a ';' list (PATH, class paths, included-file names), or one split at another
// separator, in order; empty pieces are dropped.
template <typename Text>
std::vector<Text> nonEmptyPieces(const Text& list, typename Text::value_type separator) {
    std::vector<Text> pieces;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(separator, at);
        if (end == Text::npos) end = list.size();
        if (end > at) pieces.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

// At least 5 characters, the last four ".exe" in any case.
bool endsWithExe(const char* path);

// Lower-cases A to Z only. The 8-bit form goes through UTF-16 (a double-byte code page may hold
// letters as trailing bytes) and is changed only when converting back is lossless.
void toLowerPath(std::wstring& path);
void toLowerPath(std::string& path);
