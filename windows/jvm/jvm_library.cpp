/*
 * Loads the JVM library of a chosen Java executable. loadJvmForExe tries the executable's own bin
 * directory first and then a "jre\bin" beside its parent. For each bin directory,
 * loadJvmFromBinDir adds the directory to the DLL directories, puts it at the front of PATH,
 * preloads ucrtbase.dll on older Windows, then tries the preferred folder and each folder of
 * kJvmSubdirectories. If nothing loads, it takes both changes back. tryJvmLibrary records the bin
 * directory of a successful load, which loadedJvmBinDir then reports.
 */
#include "jvm_library.h"

#include <cstring>
#include <vector>

#include "ansi_path.h"
#include "appended_block.h"
#include "jvm_folders.h"
#include "native_log.h"
#include "path_exists.h"
#include "process_environment.h"

namespace {

// Empty until a library loads; a later failed attempt leaves it as it was.
std::string binDirOfLoadedJvm;

bool endsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = strlen(suffix);
    return text.size() >= n && _stricmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The executable path without its file name: "javaw.exe" when it ends so, else as long as "java.exe".
std::string withoutExeName(const std::string& javaExe) {
    // "C:\jdk\bin\javaw.exe" loses 9 characters, leaving "C:\jdk\bin\"; any other path loses 8
    // without checking that the name is "java.exe".
    size_t nameLength = endsWithNoCase(javaExe, "javaw.exe") ? strlen("javaw.exe") : strlen("java.exe");
    return javaExe.size() >= nameLength ? javaExe.substr(0, javaExe.size() - nameLength) : std::string();
}

bool isWindows10OrLater() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion is taken from ntdll.dll and returns 0 on success.
    auto getVersion = (RtlGetVersionFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // When the call is missing or fails, the system counts as Windows 10 or later, so no preload
    // happens.
    if (!getVersion || getVersion(&info) != 0) return true;
    // Version 6.4 also counts as Windows 10 or later.
    return info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 4);
}

void logPathChange(const std::wstring& value, DWORD error) {
    if (error) NativeLog::log(L"Setting PATH %s failed with error %d", value.c_str(), (int)error);
    else NativeLog::log(L"Setting PATH %s", value.c_str());
}

}  // namespace

const std::string& loadedJvmBinDir() { return binDirOfLoadedJvm; }

HMODULE tryJvmLibrary(const std::string& binDir, const std::string& subdirectory) {
    std::string path = binDir + "\\" + subdirectory + "\\" + kJvmLibraryName;
    // The existence check only shapes the log; the load is tried either way, and an error code is
    // logged only for a file that exists.
    bool exists = pathExistsA(path.c_str());
    NativeLog::log(L"Trying %S (exists %d)", path.c_str(), (int)exists);
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module && exists) NativeLog::log(L"Failed with error code %d", (int)GetLastError());
    if (module) binDirOfLoadedJvm = binDir;
    return module;
}

// The runtime's own copy is loaded by its full path only: a library of that name in the current
// directory or on PATH is never taken instead.
void preloadUcrtbase(const std::string& binDir) {
    // Only runs before Windows 10, and only when the bin directory holds its own copy.
    if (isWindows10OrLater()) return;
    std::string ucrt = binDir + "\\ucrtbase.dll";
    if (!pathExistsA(ucrt.c_str())) return;
    NativeLog::log(L"Preloading ucrtbase.dll 4");
    if (!loadLibraryByFullPath(ucrt))
        NativeLog::log(L"Could not preload ucrtbase.dll");
}

HMODULE loadJvmFromBinDir(const std::string& javaExe) {
    std::string binDir = withoutExeName(javaExe);
    // "C:\jdk\bin\" becomes "C:\jdk\bin", the form that addDllDirectory, PATH and the library
    // paths are built from.
    if (!binDir.empty()) binDir.pop_back();  // the backslash before the file name
    void* cookie = addDllDirectory(binDir);
    preloadUcrtbase(binDir);

    // Only the bin directory is 8-bit: the PATH around it keeps every character.
    bool wasSet = false;
    std::wstring oldPath = currentPath(&wasSet);
    std::wstring newPath = fromAnsiPath(binDir) + L";" + oldPath;
    // On success the log shows the length of the old PATH plus its separator, or 0 when PATH was
    // unset.
    if (DWORD error = setPath(newPath)) logPathChange(newPath, error);
    else NativeLog::log(L"Setting PATH %d %s", (int)(wasSet ? oldPath.size() + 1 : 0), newPath.c_str());

    HMODULE module = nullptr;
    // The configured folder is cut to 199 characters and tried before the standard list; the loop
    // stops at the first library that loads.
    std::string preferred = dupConfigString(ConfigId::PreferredJvmLibraryFolder).substr(0, 199);
    if (!preferred.empty()) module = tryJvmLibrary(binDir, preferred);
    for (const char* subdirectory : kJvmSubdirectories) {
        if (module) break;
        module = tryJvmLibrary(binDir, subdirectory);
    }
    // Restoring here means a second call from loadJvmForExe starts again from the original PATH
    // and DLL directories.
    if (!module) {
        removeDllDirectory(cookie);
        logPathChange(oldPath, setPath(oldPath));
    }
    return module;
}

HMODULE loadJvmForExe(const std::string& javaExe) {
    NativeLog::log(L"Trying to load JVM-DLL from %S", javaExe.c_str());
    if (HMODULE module = loadJvmFromBinDir(javaExe)) return module;
    // "C:\jdk\bin\java.exe" becomes "C:\jdk\bin\..\jre\bin\java.exe", whose bin directory is the
    // jre\bin next to C:\jdk\bin.
    return loadJvmFromBinDir(withoutExeName(javaExe) + "..\\jre\\bin\\java.exe");
}
