// The process environment a Java runtime needs: DLL search, PATH and the Java option variables.
#pragma once

#include <windows.h>

#include <string>

void restrictDllDirectories();
// Loads a system library from the system directory only, so a planted copy is never taken.
HMODULE loadSystemLibrary(const wchar_t* name);
// Points `function` at the export `name` of `library`; null when the library does not export it.
template <typename Function>
void bindExport(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
// Loads a runtime's library (ucrtbase.dll, jli.dll) by its full path, its dependencies searched beside it.
HMODULE loadLibraryByFullPath(const std::string& path);
void preloadSystemDlls();
void reducePath();
void clearJavaOptionVariables();

// Adds a directory (8-bit) to the DLL search; the cookie is 0 when nothing was added.
void* addDllDirectory(const std::string& directory);
void removeDllDirectory(void* cookie);
// Puts the configured native library directories on the DLL search and in front of PATH.
void addNativeLibraryDirectories();

// Sets PATH in the Windows environment and in the C runtime's copy; the Windows error, 0 on success.
// PATH is handled in UTF-16 only: an 8-bit round trip would lose what the code page lacks.
unsigned long setPath(const std::wstring& value);
// PATH as it is now; `wasSet` tells an empty PATH from none.
std::wstring currentPath(bool* wasSet = nullptr);
