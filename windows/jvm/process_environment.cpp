/*
 * Controls where the process finds DLLs and what its environment holds before a Java runtime is
 * loaded. restrictDllDirectories narrows the default DLL search when SetDefaultDllDirectories
 * exists, and records success in a flag that loadLibraryByFullPath reads, so it must run before
 * runtime libraries are loaded by full path. PATH is read and written as UTF-16 through
 * currentPath and setPath, which update both the Windows environment and the C runtime's copy;
 * reducePath and addNativeLibraryDirectories rewrite it from configuration. The DLL directory
 * functions are bound from kernel32 at run time, so they do nothing where the system lacks them.
 */
#include "process_environment.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ansi_path.h"
#include "appended_block.h"
#include "launch_state.h"
#include "launcher_path.h"
#include "launcher_variables.h"
#include "native_log.h"
#include "path_forms.h"
#include "path_text.h"

namespace {

// The system directory and the added directories; never the launcher's own folder.
constexpr DWORD kRestrictedDllDirectories = LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS;
// Set once the DLL search is restricted to those.
bool dllSearchRestricted = false;

// Reads the version through RtlGetVersion from ntdll, bound at run time; the result is false when
// the export is missing or the call does not return 0.
bool windowsVersionIs60() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto getVersion = (RtlGetVersionFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    return getVersion && getVersion(&info) == 0 && info.dwMajorVersion == 6 && info.dwMinorVersion == 0;
}

}  // namespace

HMODULE loadSystemLibrary(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void restrictDllDirectories() {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    // On version 6.0 the search is left at its default.
    if (!kernel32 || windowsVersionIs60()) return;
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    auto setDefault = (SetDefaultDllDirectoriesFn)(void*)GetProcAddress(kernel32, "SetDefaultDllDirectories");
    if (!setDefault) return;
    // The flag is set only when the call succeeds, so a failed call leaves loadLibraryByFullPath
    // on its unrestricted branch.
    dllSearchRestricted = setDefault(kRestrictedDllDirectories) != FALSE;
    NativeLog::log(L"restrict DLL directories");
}

// LOAD_WITH_ALTERED_SEARCH_PATH would look for the library's dependencies in the current directory and
// on PATH again. Where the search is restricted they come from the library's own folder and the
// restricted directories; not from the default directories either, which hold the launcher's folder.
// Without the restriction the search flags may be unknown to the system, so the load stays as it was.
HMODULE loadLibraryByFullPath(const std::string& path) {
    DWORD flags = dllSearchRestricted ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | kRestrictedDllDirectories
                                      : LOAD_WITH_ALTERED_SEARCH_PATH;
    return LoadLibraryExA(path.c_str(), nullptr, flags);
}

void preloadSystemDlls() {
    // Runs once per process; the handles are never freed, so both libraries stay loaded.
    static bool done = false;
    if (done) return;
    done = true;
    loadSystemLibrary(L"davhlpr.dll");
    loadSystemLibrary(L"fwbase.dll");
}

// Keeps only the PATH entries inside the Windows directory, so no foreign DLL shadows a runtime's.
void reducePath() {
    // Off unless the configuration asks for it.
    if (getConfigInt(ConfigId::ShortenLongPath) == 0) return;
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    // The size counts the terminator, so 0 (unset) and 1 (empty) both leave PATH alone.
    if (size <= 1) return;
    std::wstring path(size, L'\0');
    // The second call returns the length without the terminator, which trims the buffer to the
    // text.
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    const std::wstring windows = windowsDirectoryW();
    if (windows.empty() || windows.size() > MAX_PATH) return;
    NativeLog::log(L"reducing PATH %d %d %s", (int)windows.size(), (int)size, path.c_str());
    std::wstring reduced;
    for (const std::wstring& entry : nonEmptyPieces(path, L';')) {
        // This is a case-insensitive prefix match over the Windows directory's length: with
        // C:\Windows, the entry C:\Windows\System32 is kept and D:\Tools is dropped.
        if (_wcsnicmp(entry.c_str(), windows.c_str(), windows.size()) != 0) continue;
        if (!reduced.empty()) reduced += L';';
        reduced += entry;
    }
    NativeLog::log(L"reduced PATH %d to %s", (int)reduced.size(), reduced.c_str());
    // When no entry matched, PATH is kept as it was rather than emptied.
    if (!reduced.empty() && !SetEnvironmentVariableW(L"PATH", reduced.c_str())) NativeLog::log(L"ERROR setting path");
}

std::wstring currentPath(bool* wasSet) {
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    // An unset PATH gives 0, while a set but empty one gives 1 for its terminator, so only the
    // first reports false.
    if (wasSet) *wasSet = size > 0;
    if (size == 0) return {};
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    return path;
}

DWORD setPath(const std::wstring& value) {
    // Only the Windows call's error is reported; the C runtime's result is not checked.
    DWORD error = SetEnvironmentVariableW(L"PATH", value.c_str()) ? 0 : GetLastError();
    _wputenv_s(L"PATH", value.c_str());
    return error;
}

void* addDllDirectory(const std::string& directory) {
    // Directories are added only for the installer launcher or when the installer-style
    // uninstaller entry is set; otherwise the caller gets a null cookie and nothing changes.
    if (!launchState().installerLauncher && getConfigInt(ConfigId::InstallerStyleUninstaller) == 0) return nullptr;
    using AddFn = DLL_DIRECTORY_COOKIE(WINAPI*)(PCWSTR);
    auto add = (AddFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory");
    if (!add) return nullptr;
    std::wstring wide = fromAnsiPath(directory);
    // A path that does not convert to UTF-16 adds nothing.
    if (wide.empty()) return nullptr;
    NativeLog::log(L"Adding DLL directory %s", wide.c_str());
    return add(wide.c_str());
}

void removeDllDirectory(void* cookie) {
    if (!cookie) return;
    using RemoveFn = BOOL(WINAPI*)(DLL_DIRECTORY_COOKIE);
    auto remove = (RemoveFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "RemoveDllDirectory");
    if (!remove) return;
    NativeLog::log(L"Removing DLL directory");
    remove(cookie);
}

void addNativeLibraryDirectories() {
    std::string configured = dupConfigString(ConfigId::NativeLibraryFolders);
    NativeLog::log(L"native lib dir is %S", configured.c_str());
    expandLauncherVariablesAnsi(configured);
    std::string list;
    for (std::string entry : nonEmptyPieces(configured, ';')) {
        // A relative entry is joined as plain text to the launcher's directory.
        if (isRelativePath(entry.c_str())) entry = launcherDirectory() + entry;
        // The cookie is not kept, so the directory stays on the search for the life of the
        // process.
        addDllDirectory(entry);
        if (!list.empty()) list += ';';
        list += entry;
    }
    // The trailing ';' separates the list from the current PATH: entries lib and C:\x give
    // <launcher dir>lib;C:\x; followed by the old PATH. With no entries, PATH is written back
    // unchanged.
    if (!list.empty() && list.back() != ';') list += ';';
    // Only the added directories are 8-bit; PATH itself keeps every character.
    std::wstring path = fromAnsiPath(list) + currentPath();
    if (DWORD error = setPath(path)) NativeLog::log(L"Setting PATH (native libs) %s failed with error %d", path.c_str(), (int)error);
    else NativeLog::log(L"Setting PATH (native libs) %s", path.c_str());
}

void clearJavaOptionVariables() {
    static const char* const names[] = {"_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS"};
    // A null value deletes each variable from the Windows environment.
    for (const char* name : names) SetEnvironmentVariableA(name, nullptr);
    // An empty value removes each variable from this module's C runtime copy of the environment.
    for (const char* name : names) _putenv_s(name, "");
    // When ucrtbase.dll is loaded, its own _putenv_s is called as well, so the copy held by that
    // runtime is cleared too.
    HMODULE ucrt = GetModuleHandleW(L"ucrtbase.dll");
    using PutenvFn = int(__cdecl*)(const char*, const char*);
    auto ucrtPutenv = ucrt ? (PutenvFn)(void*)GetProcAddress(ucrt, "_putenv_s") : nullptr;
    if (!ucrtPutenv) return;
    NativeLog::log(L"using _putenv_s in ucrtbase.dll %p %p", ucrt, (void*)ucrtPutenv);
    for (const char* name : names) ucrtPutenv(name, "");
}
