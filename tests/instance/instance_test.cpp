// The single-instance guard on Wine's real semaphores, registry and mailslots: probes built from the
// launcher's libraries (and the launcher itself) run as child processes; the running instance's
// stand-in JVM reports what reached the Java side.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "command_forwarding.h"
#include "owned_handles.h"
#include "refusing_semaphore.h"
#include "resolve_path.h"
#include "semaphore_name.h"
#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr char kPidsKey[] = "SOFTWARE\\korvalent\\zolta\\pids\\";
const std::string kStartupPerformed = "com/zolta/Controller.startupPerformed";

// Waits until `done` holds, at most `seconds` (a bound for a stuck child, not a measurement).
bool waitFor(const std::function<bool()>& done, int seconds = 60) {
    for (ULONGLONG end = GetTickCount64() + seconds * 1000ull; GetTickCount64() < end; Sleep(50))
        if (done()) return true;
    return done();
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A child run on a thread of the test, so that the test can start others while it runs.
struct Background {
    std::thread thread;
    ProcessResult result;
    void start(std::function<ProcessResult()> run) {
        thread = std::thread([this, run] { result = run(); });
    }
    ProcessResult& join() {
        if (thread.joinable()) thread.join();
        return result;
    }
    ~Background() { join(); }
};

// A named event held by the test: an event whose last handle closes loses its state.
struct NamedEvent {
    std::string name;
    OwnedHandle handle;
    explicit NamedEvent(const std::string& what)
        : name("tvk_" + what + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64())),
          handle(CreateEventA(nullptr, TRUE, FALSE, name.c_str())) {}
    void set() { SetEvent(handle.get()); }
};

// The semaphore name of a launcher at `program`, as its guard builds it.
std::string semaphoreNameOf(const fs::path& program, bool global, bool counted) {
    return semaphoreBaseName(fullPath(program.string()), global, counted ? kSemaphoreCounterDigits : 0);
}

// The process id the registry names as the owner of `program`'s mark.
DWORD recordedOwner(const fs::path& program) {
    DWORD pid = 0, size = sizeof pid;
    RegGetValueA(HKEY_CURRENT_USER, kPidsKey, fullPath(program.string()).c_str(), RRF_RT_REG_DWORD, nullptr, &pid,
                 &size);
    return pid;
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshDir(std::string("instance_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        home = makeStandinJavaHome(dir / "jre", "21.0.2");
        report = dir / "report.txt";
        description = mkmedia::installerDefaults("Instance Test");
        mkmedia::setConfig(description, ConfigId::ClassPath,
                           "A1" + (binDir().parent_path() / "standin" / "tvkruntime.jar").string());
        mkmedia::setConfig(description, ConfigId::MainClass, "com.example.App");
        mkmedia::setConfig(description, ConfigId::VmOptions,
                           "-Dstandin.report=" + report.string() + " -Dstandin.scenario=" + (dir / "scenario.txt").string());
        writeFile(dir / "scenario.txt", "");
        program = dir / "app" / "probe.exe";
    }
    void TearDown() override { removeJvmCacheEntriesUnder(dir); }

    void writeProbe(const fs::path& at) {
        fs::create_directories(at.parent_path());
        std::string error;
        ASSERT_TRUE(mkmedia::writeSetupFile(binDir() / "instance_probe.exe", description, at, error)) << error;
    }

    // Runs the probe at `at` with its log in a folder of its own under `logDir`.
    ProcessResult run(const std::wstring& arguments, const std::string& logDir, RunOptions options = {},
                      const fs::path& at = {}) {
        fs::create_directories(dir / logDir);
        return runSetup(at.empty() ? program : at, arguments, dir / logDir, options);
    }
    std::string log(const std::string& logDir) { return readLog(dir / logDir); }

    // The running instance: forwarding, with the stand-in JVM whose main waits for `done`; with `hold`
    // it waits for that event before it starts the JVM.
    void startOwner(Background& owner, const NamedEvent& done, const NamedEvent* hold = nullptr) {
        writeProbe(program);
        writeFile(dir / "scenario.txt", readFile(dir / "scenario.txt") + "await=" + done.name + "\n");
        RunOptions options;
        options.environment[L"TVK_PROBE_FORWARD"] = L"1";
        options.environment[L"TVK_PROBE_RUNTIME"] = home.wstring();
        if (hold) options.environment[L"TVK_PROBE_HOLD"] = widen(hold->name);
        owner.start([this, options] { return run(L"-q", "owner", options); });
        ASSERT_TRUE(waitFor([&] { return hasLogLine(log("owner"), "listening to mailslot"); })) << log("owner");
    }

    // A second start that forwards `arguments`: it ends with 0 without running on.
    void forward(const std::wstring& arguments, const std::string& logDir) {
        RunOptions options;
        options.environment[L"TVK_PROBE_FORWARD"] = L"1";
        ProcessResult r = run(arguments, logDir, options);
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        EXPECT_FALSE(mentions(r.out, "running")) << r.out;
        const std::string second = log(logDir);
        EXPECT_TRUE(hasLogLine(second, "exiting")) << second;
        EXPECT_FALSE(hasLogLine(second, "other pid 0")) << second;
    }

    // The report once `calls` forwarded command lines reached the Java side and main was let go.
    Report reportAfter(size_t calls, Background& owner, NamedEvent& done, Faults faults = Faults::Fail) {
        EXPECT_TRUE(waitFor([&] { return occurrences(readFile(report), "call=" + kStartupPerformed) >= calls; }))
            << readFile(report) << log("owner");
        done.set();
        ProcessResult& r = owner.join();
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        EXPECT_TRUE(mentions(r.out, "launched 1")) << r.out << r.err;
        return readReport(report, faults);
    }

    fs::path dir, home, report, program;
    mkmedia::MediaDescription description;
};

// The name is the prefix and the path key with '\' and ' ' as '_'; one too long for Windows keeps its
// prefix and the key's start and ends in a hash of the whole key: short enough, the same for every
// start of that path, and different for paths that differ only at their end.
TEST(SemaphoreName, BuiltFromThePathKeyAndShortEnoughForWindows) {
    EXPECT_EQ(semaphoreBaseName("c:\\program files\\app\\uninstall.exe", false, 0),
              "Local\\c:_program_files_app_uninstall.exe");
    EXPECT_EQ(semaphoreBaseName("c:\\a b\\x.exe", true, kSemaphoreCounterDigits), "Global\\c:_a_b_x.exe");

    const std::string folder = "c:\\" + std::string(120, 'd') + "\\" + std::string(120, 'e') + "\\";
    for (const bool global : {false, true}) {
        for (const size_t digits : {size_t(0), kSemaphoreCounterDigits}) {
            SCOPED_TRACE(std::string(global ? "global" : "local") + (digits ? ", counted" : ""));
            const std::string prefix = global ? "Global\\" : "Local\\";
            const std::string a = semaphoreBaseName(folder + "setup.exe", global, digits);
            EXPECT_LE(a.size() + digits, kMaxSemaphoreNameChars);
            EXPECT_EQ(a.rfind(prefix + "c:_ddd", 0), 0u) << a;
            EXPECT_EQ(a, semaphoreBaseName(folder + "setup.exe", global, digits));
            EXPECT_NE(a, semaphoreBaseName(folder + "other.exe", global, digits));
            // Wine takes longer names than Windows; that the name works at all is what it shows.
            OwnedHandle semaphore(CreateSemaphoreA(nullptr, 1, 1, (a + std::string(digits, '9')).c_str()));
            EXPECT_TRUE(semaphore) << GetLastError();
        }
    }
    // A name that just fits is left as it is.
    const std::string fits = "c:\\" + std::string(kMaxSemaphoreNameChars - 9, 'f');
    EXPECT_EQ(semaphoreBaseName(fits, false, 0), "Local\\c:_" + std::string(kMaxSemaphoreNameChars - 9, 'f'));
}

TEST(CommandLineTail, ProgramNameAndBlanksRemoved) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"\"C:\\Program Files\\App\\uninstall.exe\"", L""},
        {L"\"C:\\Program Files\\App\\uninstall.exe\" -q", L"-q"},
        {L"uninstall.exe   a b", L"a b"},
        {L"uninstall.exe", L""},
        {L"\"C:\\no closing quote a b", L""},
        {L"\"C:\\App\\u.exe\"x y", L"y"},
        {L"u.exe \"quoted arg\"  last ", L"\"quoted arg\"  last "},
    };
    for (const auto& [line, tail] : cases) EXPECT_EQ(commandLineTail(line), tail) << narrow(line);
}

// Each second start ends with 0; the running instance's Java side receives each tail on the listener
// thread (null for an empty one), in order.
TEST_F(SingleInstance, SecondStartsForwardTheirCommandLines) {
    NamedEvent done("done");
    Background owner;
    startOwner(owner, done);
    const std::pair<const wchar_t*, std::string> cases[] = {
        {L"-q", "\"-q\""}, {L"", "null"}, {L"x  \"y z\"", "\"x  \\\"y z\\\"\""}};
    int n = 0;
    for (const auto& [arguments, received] : cases) forward(arguments, "second" + std::to_string(++n));

    Report got = reportAfter(std::size(cases), owner, done);
    std::vector<std::string> calls = got.all("call");
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind(kStartupPerformed, 0) != 0; }),
                calls.end());
    std::vector<std::string> expected;
    for (const auto& [arguments, received] : cases) expected.push_back(kStartupPerformed + "(" + received + ")");
    EXPECT_EQ(calls, expected) << readFile(report);
    const std::vector<std::string> threads = got.all("startupPerformed.thread");
    ASSERT_EQ(threads.size(), std::size(cases));
    for (const std::string& thread : threads) {
        EXPECT_EQ(thread, threads[0]) << "one listener thread";
        EXPECT_NE(thread, got.first("main.thread"));
    }
    const std::string ownerLog = log("owner");
    EXPECT_TRUE(hasLogLine(ownerLog, "single instance mode")) << ownerLog;
    EXPECT_TRUE(hasLogLine(ownerLog, "creating mailslot successful")) << ownerLog;
}

// Forwarded before the running instance has its JVM: the messages wait in the mailslot and arrive
// once the Java program runs.
TEST_F(SingleInstance, MessagesSentBeforeTheJvmExistsArriveLater) {
    NamedEvent done("done"), hold("hold");
    Background owner;
    startOwner(owner, done, &hold);
    forward(L"early", "second");
    EXPECT_FALSE(mentions(readFile(report), "call=")) << "no JVM yet";
    hold.set();
    EXPECT_TRUE(reportAfter(1, owner, done).has("call", kStartupPerformed + "(\"early\")")) << readFile(report);
}

// startupPerformed ending with an exception: the listener logs and clears it and goes on listening,
// so the next forwarded line arrives and no JNI call is made with the exception pending.
TEST_F(SingleInstance, ExceptionFromTheJavaSideIsClearedAndListeningGoesOn) {
    writeFile(dir / "scenario.txt",
              "throwFrom=" + kStartupPerformed + "=java/lang/IllegalStateException:refused on purpose\n");
    NamedEvent done("done");
    Background owner;
    startOwner(owner, done);
    forward(L"first", "second1");
    forward(L"second", "second2");
    Report got = reportAfter(2, owner, done);
    EXPECT_TRUE(got.has("call", kStartupPerformed + "(\"second\")")) << readFile(report);
    const std::string ownerLog = log("owner");
    EXPECT_EQ(countLogLines(ownerLog, "ERROR: an exception occurred"), 2u) << ownerLog;
    EXPECT_TRUE(mentions(ownerLog, "refused on purpose")) << ownerLog;
}

// Messages that no second start sends, written straight into the running instance's mailslot: one
// longer than the mailslot's limit (Wine lets it through), one of an odd length, an empty one. Each is
// logged and dropped, never handed to the Java side cut or padded, and listening goes on; one of
// exactly the limit arrives whole.
TEST_F(SingleInstance, MessagesOfTheWrongSizeAreDropped) {
    NamedEvent done("done");
    Background owner;
    startOwner(owner, done);
    const DWORD ownerPid = recordedOwner(program);
    ASSERT_NE(ownerPid, 0u);
    OwnedHandle mailslot(CreateFileW(notificationMailslotName(ownerPid).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(mailslot) << GetLastError();
    const auto utf16 = [](const std::string& text) {
        std::string bytes;
        for (char c : text) bytes += {c, '\0'};
        return bytes;
    };
    constexpr size_t kLimitBytes = 65536;
    const std::string whole(kLimitBytes / 2, 'w');
    const std::string messages[] = {utf16(std::string(35000, 'o')), utf16("odd") + "x", "", utf16(whole)};
    for (const std::string& bytes : messages) {
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(mailslot.get(), bytes.data(), (DWORD)bytes.size(), &written, nullptr)) << bytes.size();
    }
    mailslot.reset();  // a writer shares the mailslot with readers only
    forward(L"after", "second");

    Report got = reportAfter(2, owner, done);
    std::vector<std::string> calls = got.all("call");
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind(kStartupPerformed, 0) != 0; }),
                calls.end());
    const std::vector<std::string> expected = {kStartupPerformed + "(\"" + whole + "\")",
                                               kStartupPerformed + "(\"after\")"};
    EXPECT_EQ(calls, expected);
    const std::string ownerLog = log("owner");
    EXPECT_EQ(countLogLines(ownerLog, "ERROR: error mailslot read "), 1u) << ownerLog;
    EXPECT_TRUE(hasLogLine(ownerLog, "ERROR: error mailslot message of 7 bytes")) << ownerLog;
    EXPECT_TRUE(hasLogLine(ownerLog, "ERROR: error mailslot message of 0 bytes")) << ownerLog;
}

// Default mode: each start takes the next free counted name, and the Java side gets it.
TEST_F(SingleInstance, DefaultModeCountsConcurrentStarts) {
    mkmedia::setConfig(description, ConfigId::SingleInstance, "0");
    for (const bool global : {false, true}) {
        SCOPED_TRACE(global ? "global" : "local");
        mkmedia::setConfig(description, ConfigId::GlobalSingleInstanceName, global ? "1" : "0");
        writeProbe(program);
        const std::string subdir = global ? "global" : "local";
        const std::string name = semaphoreNameOf(program, global, true);
        NamedEvent hold("hold");
        RunOptions held;
        held.environment[L"TVK_PROBE_HOLD"] = widen(hold.name);
        Background first;
        first.start([&] { return run(L"-q", subdir + "_first", held); });
        ASSERT_TRUE(waitFor([&] { return mentions(log(subdir + "_first"), "semaphore name"); }));
        RunOptions withJvm;
        withJvm.environment[L"TVK_PROBE_RUNTIME"] = home.wstring();
        ProcessResult second = run(L"-q", subdir + "_second", withJvm);
        hold.set();
        EXPECT_EQ(first.join().exitCode, 0u);
        EXPECT_TRUE(mentions(second.out, "launched 1")) << second.out << second.err;
        EXPECT_TRUE(mentions(log(subdir + "_first"), "] semaphore name " + name + "0, code 0, value "))
            << log(subdir + "_first");
        EXPECT_TRUE(mentions(log(subdir + "_second"), "] semaphore name " + name + "1, code 0, value "))
            << log(subdir + "_second");
        EXPECT_EQ(readReport(report).property("zolta.semaphoreName"), name + "1") << readFile(report);
    }
}

// Copies in two folders have their own marks; the same path in other letter case is the same launcher.
TEST_F(SingleInstance, ThePathKeyDecidesWhichStartsMeet) {
    writeProbe(program);
    const fs::path copy = dir / "other" / "probe.exe";
    writeProbe(copy);
    NamedEvent hold("hold");
    RunOptions held;
    held.environment[L"TVK_PROBE_HOLD"] = widen(hold.name);
    Background owner;
    owner.start([&] { return run(L"-q", "owner", held); });
    ASSERT_TRUE(waitFor([&] { return mentions(log("owner"), "semaphore name"); }));
    ASSERT_TRUE(waitFor([&] {
        DWORD pid = 0, size = sizeof pid;
        return RegGetValueA(HKEY_CURRENT_USER, kPidsKey, fullPath(program.string()).c_str(), RRF_RT_REG_DWORD, nullptr,
                            &pid, &size) == ERROR_SUCCESS && pid != 0;
    }));
    ProcessResult other = run(L"-q", "copy", {}, copy);
    EXPECT_TRUE(mentions(other.out, "running")) << "a copy elsewhere runs: " << log("copy");
    std::wstring upper = program.wstring();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
    ProcessResult same = run(L"-q", "upper", {}, upper);
    EXPECT_EQ(same.exitCode, 0u);
    EXPECT_FALSE(mentions(same.out, "running")) << log("upper");
    EXPECT_TRUE(hasLogLine(log("upper"), "exiting")) << log("upper");
    hold.set();
    EXPECT_EQ(owner.join().exitCode, 0u);
}

// What may hold a mark's name when a start comes: a start's semaphore, one that grants this user no
// right (a start of another user with the global name, or an elevated start), or an object of another kind.
enum class NameHolder { Semaphore, RefusingSemaphore, Event };

std::string holderName(NameHolder holder) {
    return holder == NameHolder::Semaphore ? "semaphore" : holder == NameHolder::RefusingSemaphore ? "refusing semaphore" : "event";
}

OwnedHandle holdName(NameHolder holder, const std::string& name) {
    const std::wstring wide = widen(name);
    switch (holder) {
    case NameHolder::Semaphore: return OwnedHandle(CreateSemaphoreW(nullptr, 1, 1, wide.c_str()));
    case NameHolder::RefusingSemaphore: return createRefusingSemaphore(wide.c_str());
    case NameHolder::Event: break;
    }
    return OwnedHandle(CreateEventW(nullptr, TRUE, FALSE, wide.c_str()));
}

// A start that meets a mark whose owner left only a stale process id behind: no window is found, the
// forwarding gives up after its retries, and it still ends with 0, whether or not the mark grants it
// any right; the recorded owner stays.
TEST_F(SingleInstance, StaleProcessIdGivesUpAndExits) {
    writeProbe(program);
    for (const NameHolder holder : {NameHolder::Semaphore, NameHolder::RefusingSemaphore}) {
        SCOPED_TRACE(holderName(holder));
        OwnedHandle mark = holdName(holder, semaphoreNameOf(program, false, false));
        ASSERT_TRUE(mark);
        const DWORD stale = 0x7FFFFFFC;
        ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, kPidsKey, fullPath(program.string()).c_str(), REG_DWORD, &stale,
                                  sizeof stale),
                  ERROR_SUCCESS);
        RunOptions options;
        options.environment[L"TVK_PROBE_FORWARD"] = L"1";
        const std::string logDir = "second_" + std::to_string((int)holder);
        ProcessResult r = run(L"lost", logDir, options);
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_FALSE(mentions(r.out, "running"));
        const std::string second = log(logDir);
        EXPECT_TRUE(hasLogLine(second, "other pid " + std::to_string(stale))) << second;
        EXPECT_FALSE(mentions(second, "found window")) << second;
        EXPECT_TRUE(hasLogLine(second, "ERROR: error mailslot CreateFile 2")) << second;
        EXPECT_TRUE(hasLogLine(second, "exiting")) << second;
        EXPECT_EQ(recordedOwner(program), stale);
    }
}

// A name that an object of another kind holds can be no start's mark: the start runs, but it does not
// take the owner's place in the registry and opens no mailslot, so later starts still find the owner.
TEST_F(SingleInstance, NameHeldByAnotherKindOfObjectIsNotClaimed) {
    writeProbe(program);
    OwnedHandle squatter = holdName(NameHolder::Event, semaphoreNameOf(program, false, false));
    ASSERT_TRUE(squatter);
    const DWORD owner = 0x7FFFFFF8;
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, kPidsKey, fullPath(program.string()).c_str(), REG_DWORD, &owner,
                              sizeof owner),
              ERROR_SUCCESS);
    RunOptions options;
    options.environment[L"TVK_PROBE_FORWARD"] = L"1";
    ProcessResult r = run(L"-q", "start", options);
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(mentions(r.out, "running")) << r.out;
    EXPECT_EQ(recordedOwner(program), owner);
    const std::string start = log("start");
    EXPECT_FALSE(mentions(start, "creating mailslot")) << start;
    EXPECT_TRUE(hasLogLine(start, "running without the single-instance mark")) << start;
}

// Default mode: a counted name that another start holds without granting this one any right, or that
// an object of another kind holds, is passed over like one that exists; the Java side gets the next.
TEST_F(SingleInstance, DefaultModePassesOverNamesItCannotOwn) {
    mkmedia::setConfig(description, ConfigId::SingleInstance, "0");
    writeProbe(program);
    const std::string name = semaphoreNameOf(program, false, true);
    for (const NameHolder holder : {NameHolder::RefusingSemaphore, NameHolder::Event}) {
        SCOPED_TRACE(holderName(holder));
        OwnedHandle first = holdName(holder, name + "0");
        ASSERT_TRUE(first);
        RunOptions withJvm;
        withJvm.environment[L"TVK_PROBE_RUNTIME"] = home.wstring();
        const std::string logDir = "start_" + std::to_string((int)holder);
        ProcessResult r = run(L"-q", logDir, withJvm);
        EXPECT_TRUE(mentions(r.out, "launched 1")) << r.out << r.err;
        EXPECT_TRUE(mentions(log(logDir), "] semaphore name " + name + "1, code 0, value ")) << log(logDir);
        EXPECT_EQ(readReport(report).property("zolta.semaphoreName"), name + "1") << readFile(report);
    }
}

// The installer runs the guard from its entry, except in a language restart.
TEST_F(SingleInstance, InstallerEntryRunsTheGuardButNotInALanguageRestart) {
    fs::create_directories(dir / "setup");
    const fs::path setup = writeSetupFile(mkmedia::installerDefaults("Instance Entry"), dir / "setup" / "setup.exe");
    OwnedHandle mark(CreateSemaphoreA(nullptr, 1, 1, semaphoreNameOf(setup, false, false).c_str()));
    ASSERT_TRUE(mark);
    ProcessResult second = run(kQuietWithoutRuntime, "second", {}, setup);
    EXPECT_EQ(second.exitCode, 0u) << second.err;
    EXPECT_TRUE(hasLogLine(log("second"), "exiting")) << log("second");
    ProcessResult restart = run(std::wstring(L"__tvk_lang_restart ") + kQuietWithoutRuntime, "restart", {}, setup);
    EXPECT_NE(restart.exitCode, 0u) << "goes on to the runtime choice";
    EXPECT_FALSE(mentions(log("restart"), "semaphore name")) << log("restart");
}

}  // namespace
