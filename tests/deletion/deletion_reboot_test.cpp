// What a delayed deletion leaves for the next reboot: paths scheduled for deletion (Wine keeps them in
// PendingFileRenameOperations), the question and warning boxes, the reboot request (recorded by the
// test build of the launcher), and the reboot check file with its registry values.
#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <thread>

#include "deletion_support.h"
#include "path_text.h"
#include "reboot_check_file.h"

namespace {

using namespace deletion_testing;

constexpr wchar_t kCheckFileKey[] = L"SOFTWARE\\korvalent\\tarvelink";
const HKEY kCheckFileRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
const std::wstring kQuestion = L"Some files are still in use.\nReboot now?";
const std::wstring kWarning = L"The reboot failed.\nPlease reboot by hand.";

// The paths scheduled for deletion at the next reboot, as Windows keeps them ("\??\" and the path).
std::vector<std::wstring> pendingDeletions() {
    std::vector<std::wstring> paths;
    DWORD size = 0;
    const wchar_t* key = L"System\\CurrentControlSet\\Control\\Session Manager";
    const wchar_t* value = L"PendingFileRenameOperations";
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return paths;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_MULTI_SZ, nullptr, text.data(), &size);
    return nonEmptyPieces(text, L'\0');
}

size_t timesScheduled(const fs::path& path) {
    size_t times = 0;
    for (const std::wstring& pending : pendingDeletions())
        times += _wcsicmp(pending.c_str(), (L"\\??\\" + path.wstring()).c_str()) == 0;
    return times;
}

bool isScheduled(const fs::path& path) { return timesScheduled(path) > 0; }

std::wstring checkFileValue(HKEY root) {
    wchar_t path[MAX_PATH * 2] = L"";
    DWORD size = sizeof path;
    if (RegGetValueW(root, kCheckFileKey, L"RebootCheckFile", RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
        return L"";
    return path;
}

// Every case starts without a recorded check file, so a value found was written by its run.
class RebootAfterDeletion : public testing::Test {
protected:
    void SetUp() override {
        for (HKEY root : kCheckFileRoots) RegDeleteKeyValueW(root, kCheckFileKey, L"RebootCheckFile");
    }
    // The check file recorded under both roots: an empty "ide" file in `folder`, scheduled for deletion.
    static void expectCheckFileIn(const fs::path& folder) {
        const std::wstring recorded = checkFileValue(HKEY_CURRENT_USER);
        ASSERT_FALSE(recorded.empty()) << "no RebootCheckFile under HKCU";
        EXPECT_EQ(checkFileValue(HKEY_LOCAL_MACHINE), recorded);
        const fs::path file = recorded;
        EXPECT_TRUE(fs::equivalent(file.parent_path(), folder)) << file;
        EXPECT_EQ(file.filename().wstring().rfind(L"ide", 0), 0u) << file;
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_TRUE(isScheduled(file)) << file;
    }
    static void expectNoCheckFile() {
        for (HKEY root : kCheckFileRoots) EXPECT_EQ(checkFileValue(root), L"");
    }
};

// A file that stays in use past the last pass, by the list's mode and question.
struct InUseCase {
    const char* name;
    std::wstring mode;
    std::wstring question;
    bool scheduled;  // the file is scheduled for deletion at the next reboot
    bool asked;      // the question is shown (without a display it answers No)
    bool checkFile;  // the reboot check file is recorded
};

const InUseCase kInUseCases[] = {
    {"reboot_deletion_asks_then_records_the_check_file", L"reboot_deletion", kQuestion, true, true, true},
    {"a_question_of_five_characters_is_none", L"reboot_deletion", L"Sure?", true, false, true},
    {"another_mode_schedules_nothing", L"keep_files", kQuestion, false, false, false},
};

void PrintTo(const InUseCase& c, std::ostream* out) { *out << c.name; }

class FileInUse : public RebootAfterDeletion, public testing::WithParamInterface<InUseCase> {};

TEST_P(FileInUse, IsLeftForTheReboot) {
    const InUseCase& c = GetParam();
    DeletionRun run;
    run.passes(3, 10);
    traceMessageBoxes(run.options);
    const fs::path locked = run.file("locked");
    HeldByHelper lock(L"lock", locked.wstring());
    run.writeList({L"", c.mode, c.question, L"EOSMARKER", kWarning, L"EOSMARKER", locked.wstring()});

    ProcessResult result = run.run();
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_EQ(isScheduled(locked), c.scheduled);
    EXPECT_EQ(messageBoxTexts(result.trace), c.asked ? std::vector<std::wstring>{c.question} : std::vector<std::wstring>{});
    EXPECT_EQ(run.rebootRequests(), 0u);
    if (c.checkFile) expectCheckFileIn(run.dir);
    else expectNoCheckFile();
}

INSTANTIATE_TEST_SUITE_P(Modes, FileInUse, testing::ValuesIn(kInUseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The deletions pending until reboot of paths under `folder`, as the paths were written.
std::vector<fs::path> scheduledUnder(const fs::path& folder) {
    const std::wstring prefix = L"\\??\\" + folder.wstring() + L"\\";
    std::vector<fs::path> paths;
    for (const std::wstring& pending : pendingDeletions())
        if (_wcsnicmp(pending.c_str(), prefix.c_str(), prefix.size()) == 0) paths.push_back(pending.substr(4));
    return paths;
}

// A line still there after the last pass, with mode "reboot_deletion" and a question: a folder that
// cannot be removed yet is scheduled, in whichever form its line names it, but no folder asks for the
// reboot; a wildcard names no path: it is never scheduled and asks nothing, as a file line or a folder line.
struct LeftFolderCase {
    const char* name;
    std::wstring line;  // "{keep}": the full path of the folder that holds a file
    bool fileLine;
    bool folderScheduled;
};

const LeftFolderCase kLeftFolderCases[] = {
    {"a_folder", L"{keep}", false, true},
    {"a_folder_with_a_trailing_backslash", L"{keep}\\", false, true},
    {"a_wildcard_folder_line", L"{keep}\\*.log", false, false},
    {"a_wildcard_file_line", L"{keep}\\*.log", true, false},
};

void PrintTo(const LeftFolderCase& c, std::ostream* out) { *out << c.name; }

class FolderLeft : public RebootAfterDeletion, public testing::WithParamInterface<LeftFolderCase> {};

TEST_P(FolderLeft, AsksNoQuestionAndRecordsNoCheckFile) {
    const LeftFolderCase& c = GetParam();
    DeletionRun run;
    run.passes(3, 10);
    traceMessageBoxes(run.options);
    const fs::path folder = run.dir / "keep";
    fs::create_directory(folder);
    writeFile(folder / "inside.log", "x");
    std::wstring line = c.line;
    line.replace(0, 6, folder.wstring());
    std::vector<std::wstring> lines = {L"", L"reboot_deletion", kQuestion, L"EOSMARKER", kWarning, L"EOSMARKER"};
    if (!c.fileLine) lines.push_back(L"");
    lines.push_back(line);
    run.writeList(lines);

    ProcessResult result = run.run();
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(fs::exists(folder / "inside.log"));
    EXPECT_EQ(scheduledUnder(run.dir), c.folderScheduled ? std::vector<fs::path>{folder} : std::vector<fs::path>{});
    EXPECT_EQ(messageBoxTexts(result.trace), std::vector<std::wstring>{});
    EXPECT_EQ(run.rebootRequests(), 0u);
    expectNoCheckFile();
}

INSTANTIATE_TEST_SUITE_P(Lines, FolderLeft, testing::ValuesIn(kLeftFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "force_reboot" asks for the reboot although everything was deleted; a refused request shows the
// warning when the list carries one.
struct ForcedCase {
    const char* name;
    bool accepted;
    std::wstring warning;
    bool warned;
};

const ForcedCase kForcedCases[] = {
    {"accepted", true, kWarning, false},
    {"refused_with_a_warning", false, kWarning, true},
    {"refused_with_a_warning_too_short", false, L"Fail!", false},
};

void PrintTo(const ForcedCase& c, std::ostream* out) { *out << c.name; }

class ForcedReboot : public RebootAfterDeletion, public testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedReboot, IsRequestedAfterFullSuccess) {
    const ForcedCase& c = GetParam();
    DeletionRun run;
    traceMessageBoxes(run.options);
    if (!c.accepted) run.options.environment[L"TVK_TEST_REBOOT_ACCEPTED"] = L"0";
    const fs::path file = run.file("a");
    run.writeList({L"", L"force_reboot", kQuestion, L"EOSMARKER", c.warning, L"EOSMARKER", file.wstring()});

    ProcessResult result = run.run();
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(run.rebootRequests(), 1u);
    EXPECT_EQ(messageBoxTexts(result.trace), c.warned ? std::vector<std::wstring>{c.warning} : std::vector<std::wstring>{});
    expectNoCheckFile();
}

INSTANTIATE_TEST_SUITE_P(Requests, ForcedReboot, testing::ValuesIn(kForcedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The installer's own temporary folders ("zta...", ".tmp_dir") are scheduled in the first pass and
// ask for no reboot; they are tried again only for the first seconds: far more passes are allowed
// than the run's time-out holds.
TEST_F(RebootAfterDeletion, InstallerTemporaryFolderIsScheduledAtOnce) {
    DeletionRun run;
    run.passes(100000, 50);
    traceMessageBoxes(run.options);
    const fs::path folder = run.dir / "zta4711.tmp_dir";
    fs::create_directory(folder);
    const fs::path locked = folder / "in_use.jar";
    writeFile(locked, "x");
    HeldByHelper lock(L"lock", locked.wstring());
    run.writeList({L"", L"reboot_deletion", kQuestion, L"EOSMARKER", kWarning, L"EOSMARKER", locked.wstring(), L"",
                   folder.wstring()});

    ProcessResult result = run.run();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(isScheduled(locked));
    EXPECT_TRUE(isScheduled(folder));
    EXPECT_EQ(messageBoxTexts(result.trace), std::vector<std::wstring>{});
    EXPECT_EQ(run.rebootRequests(), 0u);
    expectNoCheckFile();
}

// Passes that another path asks for do not schedule an installer's temporary path again.
TEST_F(RebootAfterDeletion, InstallerTemporaryPathIsScheduledOnce) {
    DeletionRun run;
    run.passes(4, 10);
    fs::create_directory(run.dir / "zta4711.tmp_dir");
    const fs::path temporary = run.dir / "zta4711.tmp_dir" / "in_use.jar";
    writeFile(temporary, "x");
    const fs::path other = run.file("in_use.txt");
    HeldByHelper lockTemporary(L"lock", temporary.wstring());
    HeldByHelper lockOther(L"lock", other.wstring());
    run.writeList({L"", L"", temporary.wstring(), other.wstring()});

    ProcessResult result = run.run();
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(timesScheduled(temporary), 1u);
    EXPECT_EQ(timesScheduled(other), 0u);
}

// The writer's semaphore can go a moment before its last file does (a process's handles are closed
// one by one as it ends): an installer's temporary path still held then is scheduled, and tried again
// for a few seconds, so it is deleted once freed.
TEST_F(RebootAfterDeletion, InstallerTemporaryPathFreedJustAfterTheWriterIsDeleted) {
    DeletionRun run;
    run.passes(60, 100);
    const fs::path folder = run.dir / "zta4711.tmp_dir";
    fs::create_directory(folder);
    const fs::path held = folder / "in_use.jar";
    writeFile(held, "x");
    const std::wstring semaphoreName = L"tvk_settling_" + std::to_wstring(GetCurrentProcessId());
    auto writer = std::make_unique<HeldByHelper>(L"semaphore", semaphoreName);
    HeldByHelper lock(L"lock", held.wstring());
    run.writeList({semaphoreName, L"", held.wstring(), L"", folder.wstring()});

    ProcessResult result;
    std::thread deletion([&] { result = run.run(); });
    writer.reset();  // the writer's semaphore goes first
    Sleep(1000);     // (the deletion polls the semaphore every 200 ms: its first pass has failed by now)
    lock.release();
    deletion.join();
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(fs::exists(held));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(run.rebootRequests(), 0u);
}

// Without a temporary folder that can hold a file there is no check file to record.
TEST_F(RebootAfterDeletion, NoCheckFileWhereNoneCanBeCreated) {
    DeletionRun run;
    run.passes(2, 10);
    const fs::path blocked = run.file("plain") / "temp";
    run.options.environment[L"TMP"] = blocked.wstring();
    run.options.environment[L"TEMP"] = blocked.wstring();
    const fs::path locked = run.file("locked");
    HeldByHelper lock(L"lock", locked.wstring());
    run.writeList({L"", L"reboot_deletion", L"", L"EOSMARKER", L"", L"EOSMARKER", locked.wstring()});

    ProcessResult result = run.run();
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(isScheduled(locked));
    expectNoCheckFile();
}

// The fallback name is the folder, a backslash, "zta" and a number, and names a file that exists.
TEST(RebootCheckFile, FallbackIsAFileInTheFolder) {
    const fs::path dir = freshDir("deletion_fallback_check_file");
    for (const std::wstring& folder : {dir.wstring(), dir.wstring() + L"\\"}) {
        const std::wstring path = createFallbackCheckFile(folder);
        SCOPED_TRACE(fs::path(path).string());
        const std::wstring prefix = dir.wstring() + L"\\zta";
        ASSERT_EQ(path.rfind(prefix, 0), 0u);
        ASSERT_GT(path.size(), prefix.size());
        for (wchar_t c : path.substr(prefix.size())) EXPECT_TRUE(iswdigit(c));
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(fs::file_size(path), 0u);
    }
    EXPECT_EQ(createFallbackCheckFile((dir / "missing").wstring()), L"");
}

}  // namespace
