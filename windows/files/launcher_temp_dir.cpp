#include "launcher_temp_dir.h"

#include <windows.h>
#include <sddl.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "empty_directory.h"
#include "ansi_path.h"
#include "error_exit.h"
#include "launch_state.h"
#include "native_log.h"
#include "path_forms.h"
#include "temp_base.h"

namespace {

constexpr int kTempDirAttempts = 10;

// The current user's SID as text; empty when the token cannot be read.
std::wstring currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    OwnedHandle heldToken(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(((TOKEN_USER*)user.data())->User.Sid, &text)) return {};
    OwnedLocal heldText(text);
    return text;
}

}  // namespace

OwnedLocal privateDirectorySecurity() {
    const std::wstring user = currentUserSid();
    if (user.empty()) return OwnedLocal();
    // "P": nothing is inherited from the folder above; "OICI": files and folders below inherit each entry.
    const std::wstring text = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return OwnedLocal();
    return OwnedLocal(descriptor);
}

bool createPrivateDirectory(const std::wstring& path) {
    OwnedLocal descriptor = privateDirectorySecurity();
    if (!descriptor) return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return CreateDirectoryW(path.c_str(), &attributes);
}

std::string makeTempFileName() {
    std::string base = getTempBase();
    NativeLog::log(L"tempPath is %S", base.c_str());
    char name[MAX_PATH];
    std::string file;
    if (GetTempFileNameA(base.c_str(), "zta", 0, name)) {
        file = name;
    } else {
        NativeLog::log(L"GetTempFileName failed (last error %d)", (int)GetLastError());
        if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += '\\';
        // One random number, counted up for each later name: the attempts of one second differ.
        static int fallbackNumber = -1;
        if (fallbackNumber < 0) {
            srand((unsigned)GetCurrentProcessId() * (unsigned)time(nullptr));
            fallbackNumber = rand();
        } else {
            ++fallbackNumber;
        }
        file = base + "zta" + std::to_string(fallbackNumber);
    }
    NativeLog::log(L"tempFile is %S", file.c_str());
    return file;
}

void createLauncherTempDir() {
    for (int attempt = 0; attempt < kTempDirAttempts; ++attempt) {
        std::string dir = makeTempFileName() + "_dir" + std::to_string((int)time(nullptr));
        NativeLog::log(L"Temp dir3: %S", dir.c_str());
        // The base may be shared with other users: nobody else may plant or change anything inside.
        if (createPrivateDirectory(fromAnsiPath(dir))) {
            launcherTempDir() = dir;
            launcherTempDirIsNew() = true;
            return;
        }
        NativeLog::log(L"Could not create dir (%d)", (int)GetLastError());
    }
    launcherTempDir().clear();
    fatalMessageWithText(MessageId::InternalError, InternalErrorCode::TempDirNotCreated);
}

std::string& launcherTempDir() {
    // The first use hands the error exit the directory's removal.
    static std::string path = (setExitCleanupHook(removeLauncherTempDir), std::string());
    return path;
}

namespace {
void (*leftoverHandler)(const RemovalLeftovers&) = nullptr;
}

void setLeftoverHandler(void (*handler)(const RemovalLeftovers&)) { leftoverHandler = handler; }

void removeLauncherTempDir() {
    const std::string& tempDir = launcherTempDir();
    if (!launchState().languageRestart && !tempDir.empty()) {
        // A directory that is the current one cannot be removed: step out of it first.
        size_t parentEnd = tempDir.find_last_of('\\');
        if (parentEnd != std::string::npos) SetCurrentDirectoryA(tempDir.substr(0, parentEnd + 1).c_str());
        RemovalLeftovers left = emptyDirectory(tempDir.c_str(), true);
        if (!RemoveDirectoryA(tempDir.c_str()) && GetFileAttributesA(tempDir.c_str()) != INVALID_FILE_ATTRIBUTES)
            left.directories.push_back(longCapablePath(fromAnsiPath(tempDir)));
        if (!left.empty() && leftoverHandler) leftoverHandler(left);
    }
}

bool& launcherTempDirIsNew() {
    static bool isNew = false;
    return isNew;
}
