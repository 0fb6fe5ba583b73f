// Registry values written straight through the system, around the natives under test: data stored
// exactly as given (no NUL added, any length, any type).
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// ASCII or UTF-16 text as UTF-16LE bytes, NULs included.
std::string utf16(const std::string& ascii);
std::string utf16(const std::wstring& text);

// Stores `data` as the value `name` (null: the default value) of type `type` under root\path, creating
// the key; RegSetValueExW would add a NUL to text that lacks one. A failure fails the calling test.
void putRaw(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const std::string& data,
            REGSAM view = 0);

}  // namespace testing_support
