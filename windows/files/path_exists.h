// Whether a path exists, as an exact directory listing finds it.
#pragma once

#include <windows.h>

// True for drive roots ("C:\", "C:\.", "C:\.\.") and for paths whose exact directory listing finds an entry.
bool pathExists(const wchar_t* path);
bool pathExists(const char* path);
bool pathExistsA(const char* path);
// As pathExists, also giving the entry's last-write time (zero for a drive root).
bool lastWriteTime(const wchar_t* path, FILETIME* time);
bool lastWriteTime(const char* path, FILETIME* time);
