#include "delayed_deletion.h"

#include <string>
#include <vector>

#include "deletion_list.h"
#include "launcher_path.h"
#include "owned_handles.h"
#include "path_exists.h"
#include "reboot_check_file.h"
#include "reboot_request.h"

namespace {

constexpr DWORD kSemaphorePollMs = 200;
// Texts this short are no texts: the Java side writes placeholders.
constexpr size_t kLongestAbsentText = 5;
constexpr wchar_t kMessageCaption[] = L"tarvelink";

DeletionPasses deletionPasses;

struct RebootFlags {
    bool always = false;           // reboot even when everything was deleted
    bool schedulingAllowed = false;
};

RebootFlags rebootFlags(const std::wstring& mode) {
    if (mode == L"force_reboot") return {true, true};
    if (mode == L"reboot_deletion") return {false, true};
    return {};
}

// A path still waiting for deletion; once scheduled for the reboot it is not scheduled again.
struct PendingPath {
    std::wstring path;
    bool scheduled = false;
};

std::vector<PendingPath> pendingPaths(const std::vector<std::wstring>& paths) {
    std::vector<PendingPath> pending;
    pending.reserve(paths.size());
    for (const std::wstring& path : paths) pending.push_back({path});
    return pending;
}

bool scheduleAtReboot(PendingPath& entry) {
    if (!entry.scheduled) entry.scheduled = MoveFileExW(entry.path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return entry.scheduled;
}

// The installer's own temporary folders: whatever holds them now holds them until the reboot.
bool isInstallerTempPath(const std::wstring& path) {
    return path.find(L"zta") != std::wstring::npos && path.find(L".tmp_dir") != std::wstring::npos;
}

struct PassResult {
    bool retryNeeded = false;
    bool rebootNeeded = false;
};

// One walk over the paths of one kind; what is gone leaves the list, in one compaction.
void deletePaths(std::vector<PendingPath>& pending, BOOL(WINAPI* remove)(LPCWSTR), bool lastPass, bool countsForReboot,
                 const RebootFlags& flags, PassResult& result) {
    size_t kept = 0;
    for (PendingPath& entry : pending) {
        if (remove(entry.path.c_str()) || !pathExists(entry.path.c_str())) continue;
        if (isInstallerTempPath(entry.path)) {
            scheduleAtReboot(entry);
        } else {
            result.retryNeeded = true;
            if (lastPass && flags.schedulingAllowed && scheduleAtReboot(entry) && countsForReboot)
                result.rebootNeeded = true;
        }
        if (&pending[kept] != &entry) pending[kept] = std::move(entry);
        ++kept;
    }
    pending.resize(kept);
}

// Relative paths of the list name places in the launcher's folder.
void enterLauncherDirectory() {
    std::wstring directory = launcherDirectory(DirectoryForm::Long);
    if (directory.size() > 3 && directory.back() == L'\\') directory.pop_back();
    SetCurrentDirectoryW(directory.c_str());
}

bool isPresent(const std::wstring& text) { return text.size() > kLongestAbsentText; }

void rebootOrWarn(const std::wstring& warning) {
    if (!rebootSystem() && isPresent(warning))
        MessageBoxW(nullptr, warning.c_str(), kMessageCaption, MB_OK | MB_ICONWARNING);
}

}  // namespace

void setDeletionPassesForTesting(DeletionPasses passes) { deletionPasses = passes; }

void waitForSemaphoreRelease(const wchar_t* name) {
    for (;;) {
        OwnedHandle semaphore(CreateSemaphoreW(nullptr, 1, 1, name));
        if (GetLastError() != ERROR_ALREADY_EXISTS) return;
        Sleep(kSemaphorePollMs);
    }
}

int runDelayedDeletion(const wchar_t* listFile) {
    enterLauncherDirectory();
    const DeletionList list = readDeletionList(listFile);
    const RebootFlags flags = rebootFlags(list.rebootMode);
    std::vector<PendingPath> files = pendingPaths(list.files);
    std::vector<PendingPath> directories = pendingPaths(list.directories);

    bool rebootNeeded = false;
    for (int pass = 1; pass <= deletionPasses.count; ++pass) {
        if (!list.semaphoreName.empty()) waitForSemaphoreRelease(list.semaphoreName.c_str());
        const bool lastPass = pass == deletionPasses.count;
        PassResult result;
        deletePaths(files, DeleteFileW, lastPass, true, flags, result);
        deletePaths(directories, RemoveDirectoryW, lastPass, false, flags, result);
        rebootNeeded = rebootNeeded || result.rebootNeeded;
        if (!result.retryNeeded) break;
        if (!lastPass) Sleep(deletionPasses.intervalMs);
    }
    DeleteFileW(listFile);

    if (flags.always) {
        rebootOrWarn(list.warning);
    } else if (rebootNeeded) {
        if (isPresent(list.question) &&
            MessageBoxW(nullptr, list.question.c_str(), kMessageCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
            rebootOrWarn(list.warning);
        else
            createRebootCheckFile();
    }
    return 0;
}
