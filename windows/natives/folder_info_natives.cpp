#include "folder_info_natives.h"

#include <windows.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <atomic>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "java_values.h"
#include "owned_handles.h"
#include "process_environment.h"

namespace {

using GetFolderPathFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, wchar_t*);
using GetKnownFolderPathFunction = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, wchar_t**);
using GetUniversalNameFunction = DWORD(WINAPI*)(const wchar_t*, DWORD, void*, DWORD*);
using GetSystemWindowsDirectoryFunction = UINT(WINAPI*)(wchar_t*, UINT);

// SHGetFolderPathW writes at most MAX_PATH characters; the buffer is larger all the same.
constexpr DWORD kFolderPathChars = 32768;
// Directories and short paths are asked for with this many characters.
constexpr DWORD kPathChars = 32767;
// A registry value is read whole up to this many bytes; the buffer has one character more, so the text
// always has room for its terminator (a value need not end in NUL, nor be of an even length).
constexpr DWORD kRegistryValueBytes = 32767;
constexpr DWORD kRegistryBufferChars = kRegistryValueBytes / sizeof(wchar_t) + 1;
// WNetGetUniversalNameW writes its structure and the name into this many bytes.
constexpr DWORD kUniversalNameBytes = 65534;

constexpr wchar_t kCurrentVersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";

// Folder codes up to this one name CSIDL folders; codes above it known folders.
constexpr jint kLastCsidlCode = 1000;

struct CsidlFolder {
    jint code;
    int perUser;
    int allUsers;
};

// Codes 1 to 11; any other code up to 1000 is the desktop (CSIDL_DESKTOP, 0).
constexpr CsidlFolder kCsidlFolders[] = {
    {1, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY},
    {2, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU},
    {3, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS},
    {4, CSIDL_STARTUP, CSIDL_COMMON_STARTUP},
    {5, CSIDL_SENDTO, CSIDL_SENDTO},
    {6, CSIDL_FONTS, CSIDL_FONTS},
    {7, CSIDL_APPDATA, CSIDL_COMMON_APPDATA},
    {8, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS},
    {9, CSIDL_TEMPLATES, CSIDL_COMMON_TEMPLATES},
    {10, CSIDL_FAVORITES, CSIDL_COMMON_FAVORITES},
    {11, CSIDL_LOCAL_APPDATA, CSIDL_LOCAL_APPDATA},
};

// The known folders of codes 1001 to 1003; any other code above 1000 is the profile.
constexpr GUID kDownloads = {0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
constexpr GUID kUserProgramFiles = {0x5CD7AEE2, 0x2219, 0x4A67, {0xB8, 0x5D, 0x6C, 0x9C, 0xE1, 0x56, 0x60, 0xCB}};
constexpr GUID kUserProgramFilesCommon = {0xBCBD3057, 0xCA5C, 0x4622, {0xB4, 0x2D, 0xBC, 0x56, 0xDB, 0x0A, 0xE5, 0x16}};
constexpr GUID kProfile = {0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};

int csidlOf(jint code, bool allUsers) {
    for (const CsidlFolder& folder : kCsidlFolders)
        if (folder.code == code) return allUsers ? folder.allUsers : folder.perUser;
    return CSIDL_DESKTOP;
}

const GUID& knownFolderOf(jint code) {
    switch (code) {
    case 1001: return kDownloads;
    case 1002: return kUserProgramFiles;
    case 1003: return kUserProgramFilesCommon;
    default: return kProfile;
    }
}

template <typename Function>
Function exportOf(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// A function of a system library that stays loaded once the function is found; a library without it
// is released again.
template <typename Function>
Function bindSystemFunction(const wchar_t* library, const char* name) {
    OwnedModule module(loadSystemLibrary(library));
    const Function function = exportOf<Function>(module.get(), name);
    if (function) module.release();
    return function;
}

// The library SHGetFolderPathW comes from (a test names a missing one).
const wchar_t* folderPathLibrary = L"shell32.dll";

// Bound on the first call only: a missing function stays missing for the life of the process.
GetFolderPathFunction folderPathFunction() {
    static const GetFolderPathFunction function =
        bindSystemFunction<GetFolderPathFunction>(folderPathLibrary, "SHGetFolderPathW");
    return function;
}

// Looked up again on each call until found, then kept.
template <typename Function>
Function cachedSystemFunction(std::atomic<Function>& cache, const wchar_t* library, const char* name) {
    Function function = cache.load(std::memory_order_relaxed);
    if (!function) {
        function = bindSystemFunction<Function>(library, name);
        cache.store(function, std::memory_order_relaxed);
    }
    return function;
}

std::atomic<GetKnownFolderPathFunction> knownFolderPathCache{nullptr};
std::atomic<GetUniversalNameFunction> universalNameCache{nullptr};

using TextBuffer = std::unique_ptr<wchar_t[]>;
TextBuffer newTextBuffer(size_t chars) { return TextBuffer(new (std::nothrow) wchar_t[chars]); }

// The text a call wrote into `buffer` of `chars` characters, up to its NUL and never past the buffer.
jstring textOfBuffer(JNIEnv* env, const wchar_t* buffer, size_t chars) {
    return newJavaString(env, buffer, wcsnlen(buffer, chars));
}

// A directory that `ask` writes into a buffer of kPathChars characters: its length, 0 on failure.
template <typename Ask>
jstring directoryText(JNIEnv* env, Ask ask) {
    TextBuffer buffer = newTextBuffer(kPathChars);
    if (!buffer) return nullptr;
    const UINT length = ask(buffer.get(), kPathChars);
    if (length == 0 || length >= kPathChars) return nullptr;
    return newJavaString(env, buffer.get(), length);
}

jstring csidlFolderPath(JNIEnv* env, jint code, bool allUsers) {
    const GetFolderPathFunction getFolderPath = folderPathFunction();
    if (!getFolderPath) return nullptr;
    TextBuffer buffer = newTextBuffer(kFolderPathChars);
    if (!buffer) return nullptr;
    buffer[0] = L'\0';
    // CSIDL_FLAG_CREATE: the folder is created when it is absent.
    if (getFolderPath(nullptr, csidlOf(code, allUsers) | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                      buffer.get()) != S_OK)
        return nullptr;
    return textOfBuffer(env, buffer.get(), kFolderPathChars);
}

jstring knownFolderPath(JNIEnv* env, jint code) {
    const GetKnownFolderPathFunction getKnownFolderPath =
        cachedSystemFunction(knownFolderPathCache, L"shell32.dll", "SHGetKnownFolderPath");
    if (!getKnownFolderPath) return nullptr;
    wchar_t* path = nullptr;
    const HRESULT result = getKnownFolderPath(knownFolderOf(code), 0, nullptr, &path);
    // The caller frees the text whether the call succeeded or not.
    OwnedCoTaskMemory pathMemory(path);
    if (result != S_OK || !path) return nullptr;
    return newJavaString(env, path);
}

}  // namespace

void setFolderPathLibraryForTesting(const wchar_t* library) { folderPathLibrary = library; }

extern "C" {

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getSpecialFolder0(JNIEnv* env, jclass, jint code, jboolean allUsers) {
    return code <= kLastCsidlCode ? csidlFolderPath(env, code, allUsers != JNI_FALSE) : knownFolderPath(env, code);
}

// The value's text as stored: no expansion of environment references and no type check, cut at its
// first NUL or at the end of the data.
JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getPathFromRegistry0(JNIEnv* env, jclass, jstring valueName) {
    JavaStringCopy name;
    if (!copyJavaArgument(env, valueName, name)) return nullptr;
    OwnedKey key;
    if (openKey(key, HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return nullptr;
    TextBuffer buffer = newTextBuffer(kRegistryBufferChars);
    if (!buffer) return nullptr;
    DWORD size = kRegistryValueBytes;
    if (RegQueryValueExW(key.get(), name.get(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.get()), &size) !=
        ERROR_SUCCESS)
        return nullptr;
    return textOfBuffer(env, buffer.get(), size / sizeof(wchar_t));
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getWindowsDirectory0(JNIEnv* env, jclass) {
    // The shared Windows directory, which differs from GetWindowsDirectoryW's under Terminal Services.
    const auto getSystemWindowsDirectory = exportOf<GetSystemWindowsDirectoryFunction>(
        GetModuleHandleW(L"kernel32.dll"), "GetSystemWindowsDirectoryW");
    if (getSystemWindowsDirectory)
        if (jstring directory = directoryText(env, getSystemWindowsDirectory)) return directory;
    return directoryText(env, GetWindowsDirectoryW);
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getSystemDirectory0(JNIEnv* env, jclass) {
    return directoryText(env, GetSystemDirectoryW);
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getDriveType0(JNIEnv* env, jclass, jstring rootPath) {
    JavaStringCopy root;
    if (!copyJavaArgument(env, rootPath, root)) return DRIVE_UNKNOWN;
    return static_cast<jint>(GetDriveTypeW(root.get()));
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getShortPathName0(JNIEnv* env, jclass, jstring longPath) {
    JavaStringCopy path;
    if (!copyJavaArgument(env, longPath, path)) return longPath;
    TextBuffer buffer = newTextBuffer(kPathChars);
    if (!buffer) return longPath;
    const DWORD length = GetShortPathNameW(path.get(), buffer.get(), kPathChars);
    if (length == 0 || length >= kPathChars) return longPath;
    return newJavaString(env, buffer.get(), length);
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FolderInfo_getUniversalPathName0(JNIEnv* env, jclass, jstring localPath) {
    const GetUniversalNameFunction getUniversalName =
        cachedSystemFunction(universalNameCache, L"mpr.dll", "WNetGetUniversalNameW");
    if (!getUniversalName) return localPath;
    JavaStringCopy path;
    DWORD result = ERROR_NOT_ENOUGH_MEMORY;
    TextBuffer buffer = copyJavaArgument(env, localPath, path) ? newTextBuffer(kUniversalNameBytes / sizeof(wchar_t)) : nullptr;
    if (buffer) {
        DWORD size = kUniversalNameBytes;
        result = getUniversalName(path.get(), UNIVERSAL_NAME_INFO_LEVEL, buffer.get(), &size);
    }
    if (result != NO_ERROR) return newJavaString(env, (L";" + std::to_wstring(result)).c_str());
    // The name lies inside the buffer, after the structure that points to it.
    const wchar_t* name = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.get())->lpUniversalName;
    const wchar_t* end = buffer.get() + kUniversalNameBytes / sizeof(wchar_t);
    if (!name || name < buffer.get() || name >= end) return nullptr;
    return textOfBuffer(env, name, static_cast<size_t>(end - name));
}

}  // extern "C"
