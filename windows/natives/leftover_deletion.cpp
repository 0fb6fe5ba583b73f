/*
 * Hands the files and folders that the error exit could not remove to a second process of this
 * launcher. A named semaphore, unique through the process id and tick count, is created and kept
 * in a global for the life of this process. The list is then written as UTF-16LE into a new
 * temporary file in the folder above the launcher's temporary directory, and the launcher is
 * started with "__tvk_windel" and the list's path. The list holds the semaphore name, an empty
 * line, the files, an empty line, and then the folders.
 */
#include "leftover_deletion.h"

#include <windows.h>

#include <vector>

#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "ansi_path.h"
#include "native_log.h"
#include "owned_handles.h"

namespace {

// Held until the process ends: the delayed deletion waits while it exists.
OwnedHandle leftoverSemaphore;

// Writes each unit low byte first, with CRLF line ends. For example, L"A" becomes the bytes 41 00
// 0D 00 0A 00.
void appendLine(std::string& bytes, const std::wstring& line) {
    for (wchar_t unit : line + L"\r\n") {
        bytes += (char)(unit & 0xFF);
        bytes += (char)(unit >> 8);
    }
}

// The folder that holds the temporary directory, with a trailing backslash.
std::wstring tempDirParent() {
    std::wstring dir = fromAnsiPath(launcherTempDir());
    const size_t end = dir.find_last_of(L'\\');
    // For example, "C:\a\tmp" gives "C:\a\". A path with no backslash gives an empty string, which
    // handOverLeftovers treats as a failure.
    return end == std::wstring::npos ? std::wstring() : dir.substr(0, end + 1);
}

bool writeWholeFile(const std::wstring& path, const std::string& bytes) {
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    bool ok = file && WriteFile(file.get(), bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
    // A failed close also makes the write count as failed.
    if (!file.close()) ok = false;
    return ok;
}

}  // namespace

std::string leftoverDeletionList(const std::wstring& semaphore, const RemovalLeftovers& left) {
    std::string bytes;
    appendLine(bytes, semaphore);
    appendLine(bytes, L"");  // no reboot mode, no texts: the files follow
    for (const std::wstring& file : left.files) appendLine(bytes, file);
    appendLine(bytes, L"");  // the folders follow
    for (const std::wstring& directory : left.directories) appendLine(bytes, directory);
    return bytes;
}

void handOverLeftovers(const RemovalLeftovers& left) {
    NativeLog::log(L"%d files and %d folders stay for the delayed deletion", (int)left.files.size(),
                   (int)left.directories.size());
    const std::wstring semaphore =
        L"tvk_leftovers_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
    // Initial and maximum count of 1. The handle is never closed here, so the semaphore exists
    // until this process ends.
    leftoverSemaphore.reset(CreateSemaphoreW(nullptr, 1, 1, semaphore.c_str()));
    std::vector<wchar_t> list(MAX_PATH + 1);
    const std::wstring folder = tempDirParent();
    // GetTempFileNameW with 0 as the unique number creates the file, which is why the failure
    // paths after this point delete it.
    if (!leftoverSemaphore || folder.empty() || !GetTempFileNameW(folder.c_str(), L"tvk", 0, list.data())) {
        NativeLog::error(L"could not prepare the delayed deletion (%d)", (int)GetLastError());
        return;
    }
    if (!writeWholeFile(list.data(), leftoverDeletionList(semaphore, left))) {
        NativeLog::error(L"could not write the deletion list %s (%d)", list.data(), (int)GetLastError());
        DeleteFileW(list.data());
        return;
    }
    // The launcher path is quoted so that spaces in it survive. The string stays non-const because
    // CreateProcessW may write into its command line.
    std::wstring command = L"\"" + launcherLongPath() + L"\" __tvk_windel \"" + list.data() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(launcherLongPath().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        NativeLog::error(L"could not start the delayed deletion (%d)", (int)GetLastError());
        DeleteFileW(list.data());
        return;
    }
    // Only takes ownership so both handles are closed. The new process is not waited for.
    OwnedHandle heldProcess(process.hProcess), heldThread(process.hThread);
    NativeLog::log(L"delayed deletion started with %s", list.data());
}
