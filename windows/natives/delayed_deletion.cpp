#include "delayed_deletion.h"

#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "deletion_list.h"
#include "launcher_path.h"
#include "native_log.h"
#include "owned_handles.h"
#include "reboot_check_file.h"
#include "reboot_request.h"

namespace {

constexpr DWORD kSemaphorePollMs = 200;
// How long after the first pass an installer's temporary path that resists is still tried again.
constexpr ULONGLONG kSettlingMs = 5000;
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

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether a list line can name a file or folder at all: no wildcard and no other character that a
// Windows name cannot hold. A leading "\\?\" and a drive's colon belong to the path's form.
bool canNameAPath(const std::wstring& line) {
    std::wstring_view rest = line;
    if (rest.substr(0, 4) == L"\\\\?\\") rest.remove_prefix(4);
    if (rest.size() >= 2 && rest[1] == L':' && iswalpha(rest[0])) rest.remove_prefix(2);
    for (wchar_t c : rest)
        if (c < 32 || wcschr(L"<>:\"|?*", c)) return false;
    return true;
}

// The lines as the paths to delete: a trailing separator, which no deletion or scheduling takes, is
// dropped (a drive root keeps its own); a line that names no path is logged and dropped, so it is
// never retried or scheduled for the reboot.
std::vector<PendingPath> pendingPaths(const std::vector<std::wstring>& lines) {
    std::vector<PendingPath> pending;
    pending.reserve(lines.size());
    for (std::wstring path : lines) {
        if (!canNameAPath(path)) {
            NativeLog::error(L"deletion list line names no path: %s", path.c_str());
            continue;
        }
        while (path.size() > 1 && isSeparator(path.back()) && path[path.size() - 2] != L':') path.pop_back();
        pending.push_back({path});
    }
    return pending;
}

// Gone only when the system says so: a listing finds nothing for a folder written with a trailing
// separator, and a wildcard's listing finds other entries.
bool isGone(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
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
// `settling`: the writer has only just gone, and a process that has ended can still hold its files
// for a moment (its semaphore may be closed before its last file handle or mapped image), so an
// installer's temporary path is tried again then, though it is already scheduled.
void deletePaths(std::vector<PendingPath>& pending, BOOL(WINAPI* remove)(LPCWSTR), bool lastPass, bool settling,
                 bool countsForReboot, const RebootFlags& flags, PassResult& result) {
    size_t kept = 0;
    for (PendingPath& entry : pending) {
        if (remove(entry.path.c_str()) || isGone(entry.path)) continue;
        if (isInstallerTempPath(entry.path)) {
            scheduleAtReboot(entry);
            if (settling && !lastPass) result.retryNeeded = true;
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

// Only the name's existence tells: waiting on the semaphore returns at once while its count is 1, and
// holding it open would keep it alive. Opening asks for the least right, so a semaphore of another
// user or of an elevated installer is seen too; one that refuses even that still exists.
void waitForSemaphoreRelease(const wchar_t* name) {
    for (;;) {
        OwnedHandle semaphore(OpenSemaphoreW(SYNCHRONIZE, FALSE, name));
        if (!semaphore && GetLastError() != ERROR_ACCESS_DENIED) return;
        semaphore.reset();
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
    ULONGLONG firstPass = 0;
    for (int pass = 1; pass <= deletionPasses.count; ++pass) {
        if (!list.semaphoreName.empty()) waitForSemaphoreRelease(list.semaphoreName.c_str());
        if (pass == 1) firstPass = GetTickCount64();
        const bool lastPass = pass == deletionPasses.count;
        const bool settling = GetTickCount64() - firstPass < kSettlingMs;
        PassResult result;
        deletePaths(files, DeleteFileW, lastPass, settling, true, flags, result);
        deletePaths(directories, RemoveDirectoryW, lastPass, settling, false, flags, result);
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
