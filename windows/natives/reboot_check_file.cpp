#include "reboot_check_file.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "owned_handles.h"
#include "path_forms.h"

namespace {

constexpr wchar_t kCheckFileKey[] = L"SOFTWARE\\korvalent\\tarvelink\\";
constexpr wchar_t kCheckFileValue[] = L"RebootCheckFile";
// Names already taken in the fallback folder are passed over this many times.
constexpr int kFallbackAttempts = 10;

// The Windows temporary folder (created when missing), else the user's home folder.
std::wstring checkFileDirectory() {
    std::wstring directory = systemText<wchar_t>([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
    if (!directory.empty()) {
        CreateDirectoryW(directory.c_str(), nullptr);
        return directory;
    }
    auto variable = [](const wchar_t* name) {
        return systemText<wchar_t>([name](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(name, b, n); });
    };
    return variable(L"HOMEDRIVE") + variable(L"HOMEPATH");
}

void recordCheckFile(HKEY root, const std::wstring& path) {
    OwnedKey key;
    if (createKey(key, root, kCheckFileKey) != ERROR_SUCCESS) return;
    RegSetValueExW(key.get(), kCheckFileValue, 0, REG_SZ, (const BYTE*)path.c_str(),
                   (DWORD)((path.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

// The file must exist until the reboot: a name alone would tell a later start nothing.
std::wstring createFallbackCheckFile(const std::wstring& directory) {
    srand((unsigned)time(nullptr));
    std::wstring folder = directory;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    for (int attempt = 0; attempt < kFallbackAttempts; ++attempt) {
        std::wstring path = folder + L"zta" + std::to_wstring(rand());
        OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return path;
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return L"";
}

namespace {

// A new empty file in `directory`: a unique "ide" name, else the fallback; empty when none was created.
std::wstring createCheckFileIn(const std::wstring& directory) {
    wchar_t unique[MAX_PATH + 1] = L"";
    if (GetTempFileNameW(directory.c_str(), L"ide", 0, unique)) return unique;
    return createFallbackCheckFile(directory);
}

}  // namespace

void createRebootCheckFile() {
    const std::wstring path = createCheckFileIn(checkFileDirectory());
    if (path.empty() || !MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return;
    recordCheckFile(HKEY_LOCAL_MACHINE, path);
    recordCheckFile(HKEY_CURRENT_USER, path);
}
