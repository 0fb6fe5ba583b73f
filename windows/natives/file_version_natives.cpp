#include "file_version_natives.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "java_values.h"
#include "owned_handles.h"
#include "process_environment.h"

namespace {

using GetFileVersionInfoSizeFunction = DWORD(WINAPI*)(const wchar_t*, DWORD*);
using GetFileVersionInfoFunction = BOOL(WINAPI*)(const wchar_t*, DWORD, DWORD, void*);
using VerQueryValueFunction = BOOL(WINAPI*)(const void*, const wchar_t*, void**, UINT*);

// The results of compare0.
enum Comparison : jint { kSameVersion = 0, kFirstHigher = 1, kSecondHigher = 2, kNoVersion = 3 };

struct VersionFunctions {
    GetFileVersionInfoSizeFunction infoSize = nullptr;
    GetFileVersionInfoFunction info = nullptr;
    VerQueryValueFunction queryValue = nullptr;
};

// The library the version functions come from (a test names a missing one).
const wchar_t* versionLibrary = L"version.dll";

template <typename Function>
Function exportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Bound on the first comparison only, from the system directory (never a planted copy); a library or
// function that is missing then stays missing. The library stays loaded with the binding.
const VersionFunctions* versionFunctions() {
    static const VersionFunctions* const bound = []() -> const VersionFunctions* {
        static VersionFunctions functions;
        OwnedModule module(loadSystemLibrary(versionLibrary));
        if (!module) return nullptr;
        functions.infoSize = exportOf<GetFileVersionInfoSizeFunction>(module.get(), "GetFileVersionInfoSizeW");
        functions.info = exportOf<GetFileVersionInfoFunction>(module.get(), "GetFileVersionInfoW");
        functions.queryValue = exportOf<VerQueryValueFunction>(module.get(), "VerQueryValueW");
        if (!functions.infoSize || !functions.info || !functions.queryValue) return nullptr;
        module.release();
        return &functions;
    }();
    return bound;
}

// The file version of a file's version resource, the most significant part in the high half; false
// when the file has none that can be read whole.
bool readFileVersion(const VersionFunctions& functions, const wchar_t* path, std::uint64_t& version) {
    if (!path) return false;
    DWORD handle = 0;
    const DWORD size = functions.infoSize(path, &handle);
    if (size == 0 || size > MAXDWORD / 2) return false;
    const DWORD bufferBytes = size * 2;
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[bufferBytes]);
    if (!data || !functions.info(path, 0, bufferBytes, data.get())) return false;
    void* value = nullptr;
    UINT length = 0;
    if (!functions.queryValue(data.get(), L"\\", &value, &length) || !value) return false;
    // A fixed block shorter than its structure holds no version; nor one outside the data.
    const BYTE* fixed = static_cast<const BYTE*>(value);
    if (length < sizeof(VS_FIXEDFILEINFO) || fixed < data.get() ||
        fixed + sizeof(VS_FIXEDFILEINFO) > data.get() + bufferBytes)
        return false;
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, fixed, sizeof info);
    version = (std::uint64_t{info.dwFileVersionMS} << 32) | info.dwFileVersionLS;
    return true;
}

}  // namespace

void setVersionLibraryForTesting(const wchar_t* library) { versionLibrary = library; }

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_FileVersion_compare0(JNIEnv* env, jclass, jstring firstFile, jstring secondFile) {
    const VersionFunctions* functions = versionFunctions();
    if (!functions) return kNoVersion;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    JavaStringCopy firstPath = copyJavaString(env, firstFile);
    if (!readFileVersion(*functions, firstPath.get(), first)) return kNoVersion;
    JavaStringCopy secondPath = copyJavaString(env, secondFile);
    if (!readFileVersion(*functions, secondPath.get(), second)) return kNoVersion;
    if (first == second) return kSameVersion;
    return first > second ? kFirstHigher : kSecondHigher;
}

}  // extern "C"
