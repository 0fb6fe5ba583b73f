// The launcher started with "__tvk_windel" and a deletion list: what the list's lines mean, how the
// list file is read, waiting for the installer's semaphore, and retrying what is in use.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "deletion_support.h"

namespace {

using namespace deletion_testing;

// Names beginning with "d" are folders, the others files; "{x}" in a line is the full path of x.
struct StateCase {
    const char* name;
    std::vector<std::wstring> lines;
    std::vector<std::string> deleted;
    std::vector<std::string> kept;
    // A case whose lines ask for no retry may allow far more passes than the run's time-out holds.
    int allowedPasses = 2;
};

std::wstring expanded(std::wstring line, const fs::path& dir) {
    for (size_t open = line.find(L'{'); open != std::wstring::npos; open = line.find(L'{', open)) {
        const size_t close = line.find(L'}', open);
        const std::wstring path = (dir / line.substr(open + 1, close - open - 1)).wstring();
        line.replace(open, close - open + 1, path);
        open += path.size();
    }
    return line;
}

void createEntries(DeletionRun& run, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name[0] == 'd') fs::create_directory(run.dir / name);
        else run.file(name);
    }
}

const StateCase kStateCases[] = {
    {"files, then folders after an empty line", {L"", L"", L"{a}", L"{b}", L"", L"{d1}"}, {"a", "b", "d1"}, {}},
    {"the first line names a semaphore, never a path", {L"{a}", L"", L"{b}"}, {"b"}, {"a"}},
    {"empty lines among the folders", {L"", L"", L"", L"{d1}", L"", L"", L"{d2}"}, {"d1", "d2"}, {}},
    {"a folder line does not delete a file", {L"", L"", L"", L"{a}"}, {}, {"a"}},
    {"a file line does not remove a folder", {L"", L"", L"{d1}"}, {}, {"d1"}},
    {"the mode and both text blocks come before the files",
     {L"", L"keep_all", L"Question {c}", L"{c}", L"EOSMARKER", L"{c}", L"EOSMARKER", L"{a}", L"", L"{d1}"},
     {"a", "d1"}, {"c"}},
    {"a block ends at any line beginning EOSMARKER",
     {L"", L"keep_all", L"{c}", L"EOSMARKER end", L"EOSMARKERx", L"{a}"}, {"a"}, {"c"}},
    {"a question never closed takes the rest", {L"", L"keep_all", L"Question", L"{a}", L"", L"{d1}"}, {}, {"a", "d1"}},
    {"a warning never closed takes the rest", {L"", L"keep_all", L"Question", L"EOSMARKER", L"{a}"}, {}, {"a"}},
    // The folder is not empty in the first pass; written with a trailing backslash it is still there.
    {"a folder with a trailing backslash is retried until it can go",
     {L"", L"", L"", L"{d1}\\", L"{d1\\d2}"}, {"d1", "d1\\d2"}, {}},
    {"a wildcard names no path and is never retried", {L"", L"", L"{a}*", L"", L"{d1}?"}, {}, {"a", "d1"}, 100000},
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

struct LineEnding {
    const char* name;
    const wchar_t* text;
};
void PrintTo(const LineEnding& ending, std::ostream* out) { *out << ending.name; }
const LineEnding kLineEndings[] = {{"LF", L"\n"}, {"CRLF", L"\r\n"}};

class StateMachine : public testing::TestWithParam<std::tuple<StateCase, LineEnding>> {};

TEST_P(StateMachine, DeletesWhatTheLinesName) {
    const StateCase& c = std::get<0>(GetParam());
    const wchar_t* ending = std::get<1>(GetParam()).text;
    DeletionRun run;
    run.passes(c.allowedPasses, 10);
    createEntries(run, c.deleted);
    createEntries(run, c.kept);
    std::vector<std::wstring> lines;
    for (const std::wstring& line : c.lines) lines.push_back(expanded(line, run.dir));
    run.writeList(lines, ending);

    ProcessResult result = run.run();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    for (const std::string& name : c.deleted) EXPECT_FALSE(fs::exists(run.dir / name)) << name;
    for (const std::string& name : c.kept) EXPECT_TRUE(fs::exists(run.dir / name)) << name;
    EXPECT_FALSE(fs::exists(run.list));
    EXPECT_EQ(run.rebootRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lists, StateMachine,
                         testing::Combine(testing::ValuesIn(kStateCases), testing::ValuesIn(kLineEndings)),
                         [](const auto& info) {
                             return identifier(std::string(std::get<0>(info.param).name) + "_" +
                                               std::get<1>(info.param).name);
                         });

// How the list file is read, on the real launcher copied into the case's folder (relative paths of
// the list name places there).
struct ReadingCase {
    const char* name;
    // The list file's bytes, from the folder; none: no list file.
    std::function<std::optional<std::string>(const fs::path&)> bytes;
    std::vector<std::string> deleted;
    std::vector<std::string> kept;
};

constexpr size_t kOldLineLimit = 8191;

const ReadingCase kReadingCases[] = {
    {"a long line is one path, its tail no relative path",
     [](const fs::path& dir) {
         std::wstring line = (dir / "missing").wstring() + L"\\";
         line.append(kOldLineLimit - line.size(), L'x');
         return listBytes({L"", L"", line + L"victim", (dir / "a").wstring()});
     },
     {"a"}, {"victim"}},
    {"an odd final byte is no line",
     [](const fs::path& dir) { return listBytes({L"", L"", (dir / "a").wstring()}) + "v"; }, {"a"}, {"v"}},
    {"an odd final byte after a path without line end",
     [](const fs::path& dir) {
         return listBytes({L"", L""}) + listBytes({(dir / "a").wstring()}, L"") + "v";
     },
     {"a"}, {}},
    {"a relative path names a place in the launcher's folder",
     [](const fs::path&) { return listBytes({L"", L"", L"a"}); }, {"a"}, {"cwd/a"}},
    {"no list file: nothing is deleted", [](const fs::path&) { return std::nullopt; }, {}, {"a"}},
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }

class ListReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(ListReading, DeletesOnlyTheListedPaths) {
    const ReadingCase& c = GetParam();
    DeletionRun run;
    fs::create_directory(run.dir / "cwd");
    run.options.workingDirectory = run.dir / "cwd";
    createEntries(run, c.deleted);
    createEntries(run, c.kept);
    if (auto bytes = c.bytes(run.dir)) writeFile(run.list, *bytes);
    fs::copy_file(launcherImage(), run.dir / "setup.exe");

    ProcessResult result = run.run(run.dir / "setup.exe");
    EXPECT_EQ(result.exitCode, 0u);
    for (const std::string& name : c.deleted) EXPECT_FALSE(fs::exists(run.dir / name)) << name;
    for (const std::string& name : c.kept) EXPECT_TRUE(fs::exists(run.dir / name)) << name;
    EXPECT_FALSE(fs::exists(run.list));
}

INSTANTIATE_TEST_SUITE_P(Files, ListReading, testing::ValuesIn(kReadingCases),
                         [](const auto& info) { return identifier(info.param.name); });

// Runs the launcher on its own thread while the test looks at the files.
struct RunningDeletion {
    ProcessResult result;
    std::atomic<bool> ended = false;
    std::thread thread;

    RunningDeletion(DeletionRun& run, const fs::path& launcher)
        : thread([this, &run, launcher] {
              result = run.run(launcher);
              ended = true;
          }) {}
    ~RunningDeletion() {
        if (thread.joinable()) thread.join();
    }
    ProcessResult& finish() {
        thread.join();
        return result;
    }
};

// How long the test lets the launcher run before it looks; many of its polls or passes fit in.
constexpr DWORD kWhileHeldMs = 1500;

// The installer's semaphore keeps every path of the list in place until its holder lets go; a byte
// order mark before the semaphore's name is not part of the name; a semaphore that grants this user no
// right (an elevated installer's, another user's) exists all the same.
TEST(DelayedDeletion, WaitsWhileTheSemaphoreExists) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L"semaphore"}, {L"\xFEFF", L"semaphore"}, {L"", L"refusing_semaphore"}};
    for (const auto& [mark, kind] : cases) {
        SCOPED_TRACE(std::string(*mark ? "with a byte order mark, " : "without a byte order mark, ") + narrow(kind));
        DeletionRun run;
        const std::wstring name = L"Local\\tvk_deletion_test_" + std::to_wstring(GetCurrentProcessId());
        HeldByHelper semaphore(kind, name);
        run.file("a");
        fs::create_directory(run.dir / "d1");
        run.writeList({mark + name, L"", (run.dir / "a").wstring(), L"", (run.dir / "d1").wstring()});

        RunningDeletion deletion(run, launcherImage());
        Sleep(kWhileHeldMs);
        EXPECT_FALSE(deletion.ended);
        EXPECT_TRUE(fs::exists(run.dir / "a"));
        EXPECT_TRUE(fs::exists(run.dir / "d1"));
        semaphore.release();
        ProcessResult& result = deletion.finish();
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_FALSE(fs::exists(run.dir / "a"));
        EXPECT_FALSE(fs::exists(run.dir / "d1"));
        EXPECT_FALSE(fs::exists(run.list));
    }
}

// A file in use is retried pass after pass and deleted once it is let go; the others go in the first
// pass, and the process ends with the first pass that needs no retry: far more passes are allowed than
// the run's time-out holds.
TEST(DelayedDeletion, RetriesAFileInUseUntilItIsLetGo) {
    DeletionRun run;
    run.passes(100000, 50);
    const fs::path locked = run.file("locked");
    const fs::path free = run.file("free");
    HeldByHelper lock(L"lock", locked.wstring());
    run.writeList({L"", L"", locked.wstring(), free.wstring()});

    RunningDeletion deletion(run, binDir() / "deletion_launcher.exe");
    Sleep(kWhileHeldMs);
    EXPECT_FALSE(deletion.ended);
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(free));
    lock.release();
    ProcessResult& result = deletion.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(run.list));
    EXPECT_EQ(run.rebootRequests(), 0u);
}

}  // namespace
