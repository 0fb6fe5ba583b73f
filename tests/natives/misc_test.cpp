// The process and system natives without a display: the running-programs list (a program started from
// a ".tmp" image included, and a list longer than the first id buffer), the environment block, disk
// space and memory against the system's own answers, process ids of handles, starting programs, the
// setting-change broadcast, the reboot request (recorded, never made), and the termination of
// programs without windows, and of none.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "misc_natives.h"
#include "natives_vm.h"
#include "owned_handles.h"
#include "privilege.h"
#include "reboot_request.h"

using namespace testing_support;

namespace {

constexpr char kMisc[] = "Misc";
constexpr char kRunningModulesSignature[] = "(Z)[Ljava/lang/String;";
constexpr char kTerminateSignature[] = "([IZI)I";
constexpr char kLaunchSignature[] = "(Ljava/lang/String;Ljava/lang/String;)I";

fs::path helperImage() { return binDir() / "process_window_helper.exe"; }

// A running helper without windows, ended when the holder goes.
struct Helper {
    OwnedHandle process;
    DWORD pid = 0;
    ~Helper() {
        if (process) TerminateProcess(process.get(), 0);
    }
};

void startHelper(Helper& helper, const fs::path& image, const std::wstring& arguments = L"") {
    std::wstring commandLine = L"\"" + image.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(image.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started))
        << GetLastError();
    CloseHandle(started.hThread);
    helper.process.reset(started.hProcess);
    helper.pid = started.dwProcessId;
}

bool hasEnded(const Helper& helper, DWORD waitMs = 0) {
    return WaitForSingleObject(helper.process.get(), waitMs) == WAIT_OBJECT_0;
}

class MiscNatives : public NativesVm {
protected:
    void SetUp() override {
        NativesVm::SetUp();
        dir = freshDir(std::string("misc_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        setProcessIdCapacityForTesting(8196);
        NativesVm::TearDown();
    }

    std::vector<std::wstring> runningModules(bool withoutDebugPrivilege = false) {
        return texts(callObject(kMisc, "getRunningModules0", kRunningModulesSignature, {boolArg(withoutDebugPrivilege)}));
    }
    jint terminate(jvalue pids, bool force, jint timeoutMs) {
        return callInt(kMisc, "terminateProcesses0", kTerminateSignature, {pids, boolArg(force), intArg(timeoutMs)});
    }

    fs::path dir;
};

std::wstring entryOf(DWORD pid, const fs::path& image) { return std::to_wstring(pid) + L" " + image.wstring(); }

bool listed(const std::vector<std::wstring>& entries, const std::wstring& entry) {
    return std::find_if(entries.begin(), entries.end(), [&](const std::wstring& e) { return _wcsicmp(e.c_str(), entry.c_str()) == 0; }) !=
           entries.end();
}

// Every entry is a decimal id, one space and a full path; this program and a helper started from a
// copy named "*.tmp" are among them with their images, with and without the debug privilege.
TEST_F(MiscNatives, running_modules_list_ids_with_full_paths) {
    const fs::path tmpImage = dir / "helper.tmp";
    fs::copy_file(helperImage(), tmpImage);
    Helper helper;
    startHelper(helper, tmpImage);
    wchar_t ownImage[MAX_PATH];
    GetModuleFileNameW(nullptr, ownImage, MAX_PATH);
    for (const bool withoutDebugPrivilege : {false, true}) {
        const std::vector<std::wstring> entries = runningModules(withoutDebugPrivilege);
        ASSERT_FALSE(entries.empty());
        for (const std::wstring& entry : entries) {
            const size_t space = entry.find(L' ');
            ASSERT_NE(space, std::wstring::npos) << narrow(entry);
            EXPECT_GT(space, 0u) << narrow(entry);
            EXPECT_EQ(entry.find_first_not_of(L"0123456789"), space) << narrow(entry);
            EXPECT_EQ(entry.substr(space + 2, 2), L":\\") << narrow(entry);
        }
        EXPECT_TRUE(listed(entries, entryOf(GetCurrentProcessId(), ownImage)));
        EXPECT_TRUE(listed(entries, entryOf(helper.pid, tmpImage))) << "the .tmp helper " << helper.pid;
    }
}

// A first id buffer of one id comes back full: the list is asked again with more room until every
// process is in it.
TEST_F(MiscNatives, running_modules_grow_the_id_buffer_until_every_process_fits) {
    Helper first, second;
    startHelper(first, helperImage());
    startHelper(second, helperImage());
    setProcessIdCapacityForTesting(1);
    // Other test programs start and end beside this one, so the count itself may change between two
    // lists: the processes that live throughout must all be in it.
    wchar_t ownImage[MAX_PATH];
    GetModuleFileNameW(nullptr, ownImage, MAX_PATH);
    const std::vector<std::wstring> entries = runningModules();
    EXPECT_GE(entries.size(), 3u);
    EXPECT_TRUE(listed(entries, entryOf(GetCurrentProcessId(), ownImage)));
    EXPECT_TRUE(listed(entries, entryOf(first.pid, helperImage())));
    EXPECT_TRUE(listed(entries, entryOf(second.pid, helperImage())));
}

// Every entry of the block in order, those that begin with '=' included, and one the test set.
TEST_F(MiscNatives, environment_pairs_are_the_block_in_order) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TVK_MISC_VALUE", L"a=b \u00e9\u4e2d"));
    std::vector<std::wstring> expected;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) expected.emplace_back(entry);
    FreeEnvironmentStringsW(block);
    const std::vector<std::wstring> pairs = texts(callObject(kMisc, "getEnvVarPairs0", "()[Ljava/lang/String;", {}));
    EXPECT_EQ(pairs, expected);
    EXPECT_TRUE(listed(pairs, L"TVK_MISC_VALUE=a=b \u00e9\u4e2d"));
    SetEnvironmentVariableW(L"TVK_MISC_VALUE", nullptr);
}

// The bytes free to the caller, as the system says; a folder that does not exist and a null name -1.
TEST_F(MiscNatives, free_disk_space_of_a_folder_or_minus_one) {
    ULARGE_INTEGER available{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(dir.c_str(), &available, nullptr, nullptr));
    const jlong free = call(kMisc, "getFreeDiskSpace0", "(Ljava/lang/String;)J", {str(dir.wstring())}).j;
    EXPECT_GT(free, 0);
    // Other programs write meanwhile: the two answers are close, not equal.
    EXPECT_LT(std::llabs(free - static_cast<jlong>(available.QuadPart)), 1LL << 30);
    EXPECT_EQ(call(kMisc, "getFreeDiskSpace0", "(Ljava/lang/String;)J", {str((dir / "missing").wstring())}).j, -1);
    EXPECT_EQ(call(kMisc, "getFreeDiskSpace0", "(Ljava/lang/String;)J", {nullArg()}).j, -1);
}

TEST_F(MiscNatives, physical_memory_is_the_total) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(call(kMisc, "getPhysicalMemory0", "()J", {}).j, static_cast<jlong>(status.ullTotalPhys));
}

TEST_F(MiscNatives, process_id_of_a_handle) {
    Helper helper;
    startHelper(helper, helperImage());
    const auto pidOf = [&](HANDLE handle) {
        return callInt(kMisc, "getPidFromHandle0", "(J)I", {longArg(reinterpret_cast<INT_PTR>(handle))});
    };
    EXPECT_EQ(pidOf(helper.process.get()), static_cast<jint>(helper.pid));
    EXPECT_EQ(pidOf(GetCurrentProcess()), static_cast<jint>(GetCurrentProcessId()));
    EXPECT_EQ(pidOf(nullptr), 0);
}

// A started program runs without the native waiting for it (it writes its marker); a missing program
// gives 2, a null command line 87 and no start.
TEST_F(MiscNatives, launch_starts_a_program_or_gives_the_error) {
    const fs::path marker = dir / "started.txt";
    const std::wstring commandLine = L"\"" + helperImage().wstring() + L"\" --lifetime 2 --ready \"" + marker.wstring() + L"\"";
    struct Case {
        const char* name;
        jvalue application;
        jvalue commandLine;
        jint result;
    } const cases[] = {
        {"command line only", nullArg(), str(commandLine), 0},
        {"application and command line", str(helperImage().wstring()), str(commandLine), 0},
        {"missing program", nullArg(), str(L"\"" + (dir / "missing.exe").wstring() + L"\""), ERROR_FILE_NOT_FOUND},
        {"null command line", str(helperImage().wstring()), nullArg(), ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        fs::remove(marker);
        EXPECT_EQ(callInt("Win32Exec", "launch0", kLaunchSignature, {c.application, c.commandLine}), c.result) << c.name;
        if (c.result == 0) {
            for (int i = 0; i < 100 && !fs::exists(marker); ++i) Sleep(100);
            EXPECT_TRUE(fs::exists(marker)) << c.name;
        }
    }
}

TEST_F(MiscNatives, setting_change_broadcast_returns) {
    call(kMisc, "broadcastSettingChange0", "()V", {});
}

// The reboot is asked for through the request the tests replace; it never reaches Windows.
bool rebootAsked = false;
bool recordReboot() {
    rebootAsked = true;
    return true;
}

TEST_F(MiscNatives, reboot_asks_only_with_the_shutdown_privilege) {
    setRebootRequestForTesting(recordReboot);
    const bool privilege = setPrivilege(L"SeShutdownPrivilege");
    call(kMisc, "reboot0", "()V", {});
    EXPECT_EQ(rebootAsked, privilege);
}

// Without any process: forced mode ends every one of none (1); gentle mode cannot wait on nothing (2).
// A null array is such an empty one.
TEST_F(MiscNatives, terminating_no_process) {
    EXPECT_EQ(terminate(ints({}), true, 1000), 1);
    EXPECT_EQ(terminate(ints({}), false, 1000), 2);
    EXPECT_EQ(terminate(nullArg(), true, 1000), 1);
    EXPECT_EQ(terminate(nullArg(), false, 1000), 2);
}

// A program without a window: gentle mode gives 0 at once and leaves it running; forced mode ends it
// (1); a pid that no process has cannot be ended (0).
TEST_F(MiscNatives, terminating_programs_without_windows) {
    Helper helper;
    startHelper(helper, helperImage());
    Sleep(500);
    EXPECT_EQ(terminate(ints({static_cast<jint>(helper.pid)}), false, 30000), 0);
    EXPECT_FALSE(hasEnded(helper));
    EXPECT_EQ(terminate(ints({static_cast<jint>(helper.pid)}), true, 0), 1);
    EXPECT_TRUE(hasEnded(helper, 10000));
    // No process has this id (ids are multiples of 4).
    EXPECT_EQ(terminate(ints({999998}), true, 0), 0);
}

}  // namespace
