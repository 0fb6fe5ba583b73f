// What the delayed-deletion tests share: writing a deletion list, running the launcher on it, and a
// helper process that holds a semaphore or a file.
#pragma once

#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

#include "owned_handles.h"
#include "test_support.h"

namespace deletion_testing {

using namespace testing_support;

// A text as a test or folder name: letters and digits, everything else '_'.
inline std::string identifier(std::string name) {
    for (char& c : name)
        if (!isalnum((unsigned char)c)) c = '_';
    return name;
}

// The list as the Java side writes it: UTF-16LE, each line ended by `ending`.
inline std::string listBytes(const std::vector<std::wstring>& lines, const std::wstring& ending = L"\r\n") {
    std::string bytes;
    for (const std::wstring& line : lines)
        for (wchar_t c : line + ending) {
            bytes += (char)(c & 0xFF);
            bytes += (char)(c >> 8);
        }
    return bytes;
}

// A case's folder with the list file and what the run reports.
struct DeletionRun {
    fs::path dir;
    fs::path list;
    fs::path rebootRecord;
    RunOptions options;

    DeletionRun() : DeletionRun(caseFolderName()) {}
    explicit DeletionRun(const std::string& name)
        : dir(freshDir(name)), list(dir / "list.txt"), rebootRecord(dir / "reboot-requests.txt") {
        options.environment[L"TMP"] = dir.wstring();
        options.environment[L"TEMP"] = dir.wstring();
        options.environment[L"TVK_TEST_REBOOT_RECORD"] = rebootRecord.wstring();
        options.workingDirectory = dir;
    }
    // Up to `count` passes `intervalMs` apart (test build of the launcher only).
    void passes(int count, int intervalMs) {
        options.environment[L"TVK_TEST_DELETION_PASSES"] = std::to_wstring(count) + L"," + std::to_wstring(intervalMs);
    }
    fs::path file(const std::string& name, const std::string& content = "x") {
        writeFile(dir / name, content);
        return dir / name;
    }
    void writeList(const std::vector<std::wstring>& lines, const std::wstring& ending = L"\r\n") {
        writeFile(list, listBytes(lines, ending));
    }
    // The test build of the launcher, which records reboot requests (see recorded_reboot.cpp).
    ProcessResult run(const fs::path& launcher = binDir() / "deletion_launcher.exe") {
        return runProcess(launcher, L"__tvk_windel \"" + list.wstring() + L"\"", options);
    }
    size_t rebootRequests() const {
        return fs::exists(rebootRecord) ? countLines(readFile(rebootRecord)) : 0;
    }

private:
    // Cases of one program run beside each other: each has a folder of its own.
    static std::string caseFolderName() {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        return identifier(std::string(info->test_suite_name()) + "_" + info->name());
    }
    static size_t countLines(const std::string& text) {
        size_t n = 0;
        for (char c : text) n += c == '\n';
        return n;
    }
};

// A helper process that holds a semaphore ("semaphore") or keeps a file open without delete sharing
// ("lock") from construction until release() or the end of the scope.
class HeldByHelper {
public:
    HeldByHelper(const std::wstring& what, const std::wstring& name) {
        static int serial = 0;
        const std::wstring events = L"tvk_deletion_helper_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                                    std::to_wstring(++serial);
        ready_.reset(CreateEventW(nullptr, TRUE, FALSE, (events + L"_ready").c_str()));
        release_.reset(CreateEventW(nullptr, TRUE, FALSE, (events + L"_release").c_str()));
        std::wstring commandLine = L"\"" + (binDir() / "deletion_helper.exe").wstring() + L"\" " + what + L" \"" +
                                   name + L"\" " + events + L"_ready " + events + L"_release";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            ADD_FAILURE() << "the helper did not start (error " << GetLastError() << ")";
            return;
        }
        CloseHandle(process.hThread);
        process_.reset(process.hProcess);
        HANDLE waits[] = {ready_.get(), process_.get()};
        // A bound for a stuck helper, not a measurement.
        if (WaitForMultipleObjects(2, waits, FALSE, 30000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "the helper did not take hold of " << fs::path(name);
    }
    HeldByHelper(const HeldByHelper&) = delete;
    HeldByHelper& operator=(const HeldByHelper&) = delete;
    ~HeldByHelper() { release(); }
    // Lets go and waits until the helper has ended.
    void release() {
        if (!process_ || released_) return;
        released_ = true;
        SetEvent(release_.get());
        WaitForSingleObject(process_.get(), 30000);
    }

private:
    OwnedHandle ready_;
    OwnedHandle release_;
    OwnedHandle process_;
    bool released_ = false;
};

}  // namespace deletion_testing
