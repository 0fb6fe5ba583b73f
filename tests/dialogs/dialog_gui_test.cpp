// The installer's dialogs on a display: gui_test.sh runs this program in a prefix of its own whose
// session has a virtual display. Setup files are started as a user starts them; their windows are
// found by class and caption, read from this process (control texts, visibility, the progress
// position, class name, rectangle) and answered with xdotool's keys and clicks, as a user would.
// Screenshots of both dialogs go to the folder named by TVK_ARTEFACTS.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <future>
#include <iostream>
#include <regex>
#include <set>

#include "gui_driving.h"
#include "jvm_cache.h"
#include "owned_handles.h"
#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr const wchar_t* kMarkerKey = L"SOFTWARE\\korvalent\\zolta";

fs::path fixtures() { return binDir().parent_path() / "fixtures" / "startup"; }
fs::path standinJar() { return binDir().parent_path() / "standin" / "tvkruntime.jar"; }

int progressOf(HWND window) {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(GetDlgItem(window, 1001), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position);
    return (int)position;
}

// The progress bar's upper limit.
int progressEndOf(HWND window) {
    DWORD_PTR limit = 0;
    SendMessageTimeoutW(GetDlgItem(window, 1001), PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &limit);
    return (int)limit;
}


DWORD processOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// The start markers: the global one and the one of `pid`; 0 when absent.
DWORD marker(const std::wstring& name) {
    DWORD value = 0, size = sizeof value;
    RegGetValueW(HKEY_CURRENT_USER, kMarkerKey, name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}
DWORD globalMarker() { return marker(L"InstallStarted"); }
DWORD processMarker(DWORD pid) { return marker(L"InstallStarted_" + std::to_wstring(pid)); }

void removeMarkers() {
    OwnedKey key;
    if (openKey(key, HKEY_CURRENT_USER, narrow(kMarkerKey).c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD i = 0, length = 256;
         RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i, length = 256)
        if (std::wstring_view(name).starts_with(L"InstallStarted")) names.push_back(name);
    for (const std::wstring& n : names) RegDeleteValueW(key.get(), n.c_str());
}

// A named event of the session that the stand-in's scenario awaits.
struct Signal {
    std::string name;
    OwnedHandle event;
    explicit Signal(const std::string& n) : name(n), event(CreateEventA(nullptr, TRUE, FALSE, n.c_str())) {}
    void set() { SetEvent(event.get()); }
};

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = freshDir("dialogs_" + test);
        tmp = dir / "tmp";
        fs::create_directories(tmp);
        report = dir / "report.txt";
        scenario = dir / "scenario.txt";
        setup = dir / "setup.exe";
        // The caption of both dialogs (message 20013) is the product's name: one a test.
        product = "Dialog " + test;
        description = mkmedia::installerDefaults(product);
        mkmedia::setConfig(description, ConfigId::VmOptions,
                           "-Dstandin.report=" + report.string() + " -Dstandin.scenario=" + scenario.string());
        mkmedia::setConfig(description, ConfigId::SingleInstance, "0");
        include("tvkruntime.jar", standinJar());
        include("tvkparams.conf", fixtures() / "app.jar");
        writeFile(scenario, "");
        removeMarkers();
    }
    void TearDown() override {
        endLeftStarts();
        removeMarkers();
        removeJvmCacheEntriesUnder(dir);
    }

    void include(const std::string& name, const fs::path& source) {
        description.files.push_back({name, source, {}, false});
    }
    // A case that failed half way leaves its start waiting: every process with a window of this
    // test's caption is ended.
    void endLeftStarts() {
        struct Search {
            std::wstring caption;
            std::set<DWORD> pids;
        } search{widen(product), {}};
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* s = (Search*)parameter;
                wchar_t caption[512] = L"";
                GetWindowTextW(window, caption, 512);
                if (s->caption == caption) s->pids.insert(processOf(window));
                return TRUE;
            },
            (LPARAM)&search);
        for (DWORD pid : search.pids) {
            OwnedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
            if (!process) continue;
            TerminateProcess(process.get(), 0xDEAD);
            WaitForSingleObject(process.get(), 10000);
        }
    }
    // A start that ended with a fatal error while its runtime held files leaves a delayed deletion
    // running from the setup file for a moment: the file is written again once that has ended.
    void writeSetup(const fs::path& launcher = launcherImage()) {
        std::string error;
        bool written = false;
        for (int attempt = 0; attempt < 150 && !written; ++attempt) {
            if (attempt > 0) Sleep(200);
            error.clear();
            written = mkmedia::writeSetupFile(launcher, description, setup, error);
        }
        ASSERT_TRUE(written) << error;
    }
    // Starts the setup file; the result arrives when it ends.
    std::future<ProcessResult> start(const std::wstring& arguments, RunOptions options = {}) {
        options.timeoutMs = 180000;
        return std::async(std::launch::async, [=, this] { return runSetup(setup, arguments, tmp, options); });
    }
    // Waits for the end of the start, this thread's windows answering meanwhile.
    ProcessResult finish(std::future<ProcessResult>& started) {
        waitFor([&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 200);
        ProcessResult result = started.get();
        EXPECT_FALSE(result.timedOut);
        log = fs::exists(tmp / "tvk_nlog_1.log") ? readLog(tmp) : "";
        fs::remove(tmp / "tvk_nlog_1.log");
        return result;
    }
    HWND preparationDialog() { return waitForWindow(L"MyDialogClass", widen(product)); }
    HWND runtimeDialog() { return waitForWindow(L"#32770", widen(product)); }
    // Locate in the runtime dialog, and `javaExe` typed into the file dialog.
    static void locateFile(HWND runtimeDialog, const fs::path& javaExe) {
        clickOn(GetDlgItem(runtimeDialog, 1005));
        HWND chooser = waitForWindow(L"#32770", L"Please choose the file \"java.exe\" of the JRE");
        ASSERT_TRUE(chooser);
        typeText(chooser, javaExe.string());
        screenshot("file-dialog");
        pressKeys(chooser, "Return");
        ASSERT_TRUE(waitFor([&] { return !IsWindow(chooser) || !IsWindowVisible(chooser); }, 20));
    }
    std::vector<fs::path> tempDirs() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(tmp))
            if (entry.is_directory()) found.push_back(entry.path());
        return found;
    }

    fs::path dir, tmp, report, scenario, setup;
    std::string product, log;
    mkmedia::MediaDescription description;
};

// The preparation dialog while the runtime is prepared: its texts, class and place, the progress from
// the check through the unpacking to the watcher, and the markers meanwhile. The watcher takes over
// where the work left the bar (300 after packed jars, 200 after the unpacking, 100 after the check
// when an installed runtime is used) and moves in quarters of what is left toward 390.
TEST_F(Dialogs, PreparationDialogShowsProgressUntilTheJavaWindow) {
    struct Case {
        const char* what;
        const char* archive;  // included as "jre.tar.gz"; none: a runtime installed beside the setup file
        bool packed;
        std::vector<int> steps;
    } cases[] = {
        {"included runtime", "jre.tar.gz", false, {250, 300, 350, 390}},
        {"included runtime with packed jars", "packed.tar.gz", true, {325, 350, 375, 390}},
        {"installed runtime", nullptr, false, {175, 250, 325, 390}},
    };
    fs::copy(fixtures() / "runtime", dir / "runtime", fs::copy_options::recursive);
    const std::vector<mkmedia::IncludedFile> files = description.files;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        description.files = files;
        if (c.archive) include("jre.tar.gz", fixtures() / c.archive);
        mkmedia::setConfig(description, ConfigId::RuntimeJarsPacked, c.packed ? "1" : "0");
        writeSetup();
        Signal showWindow("tvk_dialogs_show_" + std::to_string(++n)), end(showWindow.name + "_end");
        writeFile(scenario, "await=" + showWindow.name + "\nwindow=0\nawait=" + end.name + "\n");
        auto started = start(L"");
        HWND dialog = preparationDialog();
        ASSERT_TRUE(dialog);
        const DWORD pid = processOf(dialog);

        std::vector<int> positions;
        waitFor([&] {
            const int position = progressOf(dialog);
            if (positions.empty() || positions.back() != position) positions.push_back(position);
            return position == 390;
        });
        std::string seen;
        for (int p : positions) seen += std::to_string(p) + " ";
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << seen;
        const std::vector<int> watcherSteps(std::find(positions.begin(), positions.end(), c.steps[0]), positions.end());
        EXPECT_EQ(watcherSteps, c.steps) << seen;

        EXPECT_EQ(classOf(dialog), L"MyDialogClass");
        EXPECT_EQ(textOf(dialog), widen(product));
        EXPECT_EQ(textOf(GetDlgItem(dialog, 1003)), widen(product) + L" is preparing the wizard which will guide you "
                                                                     L"through the rest of the setup process.");
        EXPECT_EQ(textOf(GetDlgItem(dialog, 2)), L"Cancel");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1002))) << "the status line waits for a download";
        EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);
        RECT desktop{}, own{};
        GetWindowRect(GetDesktopWindow(), &desktop);
        GetWindowRect(dialog, &own);
        EXPECT_EQ(own.left, desktop.left + ((desktop.right - desktop.left) - (own.right - own.left)) / 2);
        EXPECT_EQ(own.top, desktop.top + ((desktop.bottom - desktop.top) - (own.bottom - own.top)) / 2);
        EXPECT_EQ(globalMarker(), 1u);
        EXPECT_EQ(processMarker(pid), 1u) << "the dialog is a progress window";
        if (c.archive && !c.packed) screenshot("preparation-dialog");

        showWindow.set();
        EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(dialog); })) << "hidden once the Java window shows";
        EXPECT_EQ(processMarker(pid), 0u);
        EXPECT_EQ(globalMarker(), 1u) << "the global marker stays for the Java side";
        end.set();
        ProcessResult r = finish(started);
        EXPECT_EQ(r.exitCode, 0u) << r.err << log;
        EXPECT_TRUE(hasLogLine(log, "Java window visible")) << log;
        EXPECT_EQ(hasLogLine(log, "JRE is packed"), c.packed) << log;
        EXPECT_FALSE(readReport(report).first("main.class").empty());
    }
}

// The watcher stops waiting when the Java side writes 2 into the process's marker, and under an
// outside wrapper (here a window of this test with a progress bar 1001) at the first visible window.
TEST_F(Dialogs, WatcherEndsOnTheJavaWindowOrTheJavaSidesWord) {
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    writeSetup();
    HWND wrapper = CreateWindowExW(0, L"STATIC", L"tvk wrapper", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 120,
                                   nullptr, nullptr, nullptr, nullptr);
    HWND wrapperBar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, wrapper,
                                      (HMENU)1001, nullptr, nullptr);
    ASSERT_TRUE(wrapper && wrapperBar);
    SendMessageW(wrapperBar, PBM_SETRANGE32, 0, 400);
    struct Case {
        const char* what;
        std::string scenarioLine;
        bool outsideWrapper;
    } cases[] = {
        {"marker 2", "setValue=SOFTWARE\\korvalent\\zolta\\InstallStarted_{pid}=2", false},
        {"one window under an outside wrapper", "window=0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Signal go(std::string("tvk_dialogs_go_") + (c.outsideWrapper ? "w" : "m")), end(go.name + "_end");
        writeFile(scenario, "await=" + go.name + "\n" + c.scenarioLine + "\nawait=" + end.name + "\n");
        ShowWindow(wrapper, SW_SHOW);
        auto started = start(c.outsideWrapper ? L"__tvk_msi" + std::to_wstring((uintptr_t)wrapper) : L"");
        HWND progress = c.outsideWrapper ? wrapper : preparationDialog();
        ASSERT_TRUE(progress);
        EXPECT_TRUE(waitFor([&] { return progressOf(progress) > 200; })) << "the watcher runs";
        EXPECT_TRUE(IsWindowVisible(progress));
        go.set();
        EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(progress); })) << "hidden";
        end.set();
        ProcessResult r = finish(started);
        EXPECT_EQ(r.exitCode, 0u) << r.err << log;
        EXPECT_TRUE(hasLogLine(log, "Java window visible")) << log;
        EXPECT_EQ(mentions(log, "msi wrapper"), c.outsideWrapper) << log;
        EXPECT_EQ(globalMarker(), 1u);
    }
    DestroyWindow(wrapper);
}

// Without the Java program's window the watcher gives up after its passes (few and short in the test
// build of the launcher): message 20014 and exit 1 while the marker says the start is under way;
// nothing with entry 159, or when the marker holds anything else.
TEST_F(Dialogs, WatcherTimesOutWhileTheMarkerSaysTheStartIsUnderWay) {
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    RunOptions shortPasses;
    shortPasses.environment[L"TVK_TEST_WATCHER_PASSES"] = L"20,50";
    struct Case {
        const char* what;
        const char* entry159;
        std::string scenarioStart;
        bool timesOut;
    } cases[] = {
        {"marker 1", "0", "", true},
        {"entry 159", "1", "", false},
        {"marker 3", "0", "setValue=SOFTWARE\\korvalent\\zolta\\InstallStarted_{pid}=3\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mkmedia::setConfig(description, ConfigId::NoStartupTimeout, c.entry159);
        writeSetup(binDir() / "timed_launcher.exe");
        Signal end("tvk_dialogs_timeout_" + std::to_string(++n));
        writeFile(scenario, c.scenarioStart + "await=" + end.name + "\n");
        auto started = start(L"", shortPasses);
        HWND dialog = preparationDialog();
        ASSERT_TRUE(dialog);
        if (c.timesOut) {
            HWND box = waitForWindow(L"#32770", L"Error");
            ASSERT_TRUE(box);
            EXPECT_TRUE(mentions(controlTexts(box), "The Java(TM) VM could not be started")) << controlTexts(box);
            clickOn(GetDlgItem(box, IDOK));
        } else {
            // Four times the passes go by without a word from the watcher.
            EXPECT_TRUE(waitFor([&] { return progressOf(dialog) == 390; }));
            Sleep(4 * 20 * 50);
            EXPECT_EQ(findWindow(L"#32770", L"Error"), nullptr);
            EXPECT_TRUE(IsWindowVisible(dialog));
        }
        end.set();
        ProcessResult r = finish(started);
        EXPECT_EQ(r.exitCode, c.timesOut ? 1u : 0u) << r.err << log;
        EXPECT_EQ(hasLogLine(log, "timeout"), c.timesOut) << log;
    }
}

// Escape in the preparation dialog cancels the start: logged, both markers cleared, exit 0.
TEST_F(Dialogs, EscapeInThePreparationDialogCancels) {
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    writeSetup();
    Signal never("tvk_dialogs_never");
    writeFile(scenario, "await=" + never.name + "\n");
    auto started = start(L"");
    HWND dialog = preparationDialog();
    ASSERT_TRUE(dialog);
    const DWORD pid = processOf(dialog);
    ASSERT_TRUE(waitFor([&] { return processMarker(pid) == 1; })) << "the Java program is started";
    pressKeys(dialog, "Escape");
    ProcessResult r = finish(started);
    EXPECT_EQ(r.exitCode, 0u) << r.err << log;
    EXPECT_TRUE(hasLogLine(log, "Canceled installer")) << log;
    EXPECT_EQ(globalMarker(), 0u);
    EXPECT_EQ(processMarker(pid), 0u);
}

// Cancel while the runtime is unpacked, its writers creating files: the unpacking and the writers stop
// before the temporary directory is removed, so none of it stays; the start ends with 0.
TEST_F(Dialogs, CancelWhileTheRuntimeIsUnpackedLeavesNoTemporaryDirectory) {
    include("jre.tar.gz", fixtures() / "many.tar.gz");
    writeSetup();
    auto started = start(L"");
    HWND dialog = preparationDialog();
    ASSERT_TRUE(dialog);
    const DWORD pid = processOf(dialog);
    // Some hundreds of the archive's files are there: the writers are at work.
    auto filesUnpacked = [&] {
        size_t count = 0;
        std::error_code error;
        for (const fs::path& temp : tempDirs())
            for (auto it = fs::recursive_directory_iterator(temp / "jre", error); !error && it != fs::end(it);
                 it.increment(error))
                ++count;
        return count;
    };
    EXPECT_TRUE(waitFor([&] { return filesUnpacked() > 300; })) << "the unpacking is under way";
    clickOn(GetDlgItem(dialog, IDCANCEL));
    ProcessResult r = finish(started);
    EXPECT_EQ(r.exitCode, 0u) << r.err << log;
    EXPECT_TRUE(hasLogLine(log, "Canceled installer")) << log;
    EXPECT_TRUE(hasLogLine(log, "unpacking stopped")) << log;
    EXPECT_FALSE(mentions(log, "untaring JRE was successful")) << "cancelled before its end";
    EXPECT_FALSE(mentions(log, "delayed deletion")) << "nothing was held open" << log;
    EXPECT_TRUE(tempDirs().empty()) << "the temporary directory is removed";
    EXPECT_EQ(processMarker(pid), 0u);
}

// A Java program that ends without ever showing a window: the watcher, still waiting for that window,
// is stopped, and has stopped, before the process ends; the start ends with 0.
TEST_F(Dialogs, JavaProgramEndingWithoutAWindowEndsTheStartCleanly) {
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    writeSetup();
    Signal end("tvk_dialogs_no_window");
    writeFile(scenario, "await=" + end.name + "\n");
    auto started = start(L"");
    HWND dialog = preparationDialog();
    ASSERT_TRUE(dialog);
    const DWORD pid = processOf(dialog);
    EXPECT_TRUE(waitFor([&] { return progressOf(dialog) > 200; })) << "the watcher runs";
    end.set();
    ProcessResult r = finish(started);
    EXPECT_EQ(r.exitCode, 0u) << r.err << log;
    EXPECT_TRUE(hasLogLine(log, "launch done")) << log;
    EXPECT_FALSE(hasLogLine(log, "Java window visible")) << log;
    EXPECT_TRUE(hasLogLine(log, "watcher stopped")) << log;
    EXPECT_LT(log.find("launch done"), log.find("watcher stopped")) << "stopped at the end, after the Java program";
    EXPECT_EQ(processMarker(pid), 1u) << "only a Java window or the Java side's word clears it";
}

// The runtime dialog's text for the download address and version bounds: message 20005 or 20006 with
// "64" for "%S", the bounds appended as text. Cancel ends the start with 1, leaving no temporary
// directory and no markers. Entry 157 with "-manual" asks instead of downloading.
TEST_F(Dialogs, RuntimeDialogTextsAndCancel) {
    const std::wstring locateOrDownload = L"The tarvelink wizard could not find a Java(TM) Runtime Environment on your "
                                          L"system. You can locate or download a suitable 64-bit JRE.";
    const std::wstring locate = L"The tarvelink wizard could not find a Java(TM) Runtime Environment on your system. "
                                L"Please locate a suitable 64-bit JRE.";
    struct Case {
        const char* what;
        std::string address, minimum, maximum;
        std::u16string message;  // replaces message 20006 when given
        std::wstring expected;
        bool downloadButton;
    } cases[] = {
        {"address, no bounds", "http://127.0.0.1:9/jre.tar.gz", "", "", u"", locateOrDownload, true},
        {"no address", "", "", "", u"", locate, false},
        {"minimum alone", "", "21", "", u"", locate + L" (minimum version: 21)", false},
        {"maximum alone", "", "", "25.1", u"", locate + L" (maximum version: 25.1)", false},
        {"both bounds", "", "17", "25", u"", locate + L" (minimum version: 17, maximum version: 25)", false},
        {"a translation with other formats", "", "", "", u"%s and %n, %d%% for %S bits, 100%%",
         L"%s and %n, %d% for 64 bits, 100%", false},
    };
    mkmedia::setConfig(description, ConfigId::DownloadRuntimeWithoutAsking, "1");
    bool shot = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mkmedia::setConfig(description, ConfigId::RuntimeDownloadAddress, c.address);
        mkmedia::setConfig(description, ConfigId::MinJavaVersion, c.minimum);
        mkmedia::setConfig(description, ConfigId::MaxJavaVersion, c.maximum);
        if (!c.message.empty()) mkmedia::setMessage(description, MessageId::LocateRuntime, c.message);
        writeSetup();
        auto started = start(L"-manual");
        HWND dialog = runtimeDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(narrow(textOf(GetDlgItem(dialog, 1003))), narrow(c.expected));
        EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, 1004)) != 0, c.downloadButton);
        EXPECT_EQ(textOf(GetDlgItem(dialog, 1004)), L"Download");
        EXPECT_EQ(textOf(GetDlgItem(dialog, 1005)), L"Locate");
        EXPECT_EQ(textOf(GetDlgItem(dialog, 2)), L"Cancel");
        HWND owner = findWindow(L"MyDialogClass", widen(product));
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner) << "owned by the preparation dialog";
        // Centred on its owner, which has the same size.
        RECT own{}, owners{};
        GetWindowRect(dialog, &own);
        GetWindowRect(owner, &owners);
        EXPECT_EQ(own.left, owners.left + ((owners.right - owners.left) - (own.right - own.left)) / 2);
        EXPECT_EQ(own.top, owners.top + ((owners.bottom - owners.top) - (own.bottom - own.top)) / 2);
        const DWORD pid = processOf(dialog);
        EXPECT_EQ(processMarker(pid), 1u);
        if (c.downloadButton && !shot) {
            screenshot("runtime-dialog");
            shot = true;
        }
        clickOn(GetDlgItem(dialog, IDCANCEL));
        ProcessResult r = finish(started);
        EXPECT_EQ(r.exitCode, 1u) << r.err << log;
        EXPECT_TRUE(tempDirs().empty()) << "the temporary directory is removed";
        EXPECT_EQ(globalMarker(), 0u);
        EXPECT_EQ(processMarker(pid), 0u);
    }
}

// Locate: a java.exe that does not load is reported by LoadDLL and the question stays; the stand-in
// java.exe typed into the file dialog is loaded, recorded among the located runtimes and started.
TEST_F(Dialogs, LocateLoadsTheChosenJavaExe) {
    writeSetup();
    const fs::path good = dir / "runtime", bad = dir / "x86runtime";
    fs::copy(fixtures() / "runtime", good, fs::copy_options::recursive);
    fs::copy(fixtures() / "runtime", bad, fs::copy_options::recursive);
    fs::copy_file(binDir().parent_path() / "standin" / "x86" / "jvm.dll", bad / "bin" / "server" / "jvm.dll",
                  fs::copy_options::overwrite_existing);
    const std::string located = std::string(kLocatedJvmsKey) + jvmCacheKey((good / "bin" / "java.exe").string());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, located.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, located.c_str());

    auto started = start(L"-manual");
    HWND dialog = runtimeDialog();
    ASSERT_TRUE(dialog);
    locateFile(dialog, bad / "bin" / "java.exe");
    if (HasFatalFailure()) return;
    HWND box = waitForWindow(L"#32770", L"Error");
    ASSERT_TRUE(box) << "LoadDLL shows why the runtime cannot be used";
    const std::string shown = controlTexts(box);
    EXPECT_TRUE(mentions(shown, (bad / "bin" / "java.exe").string())) << shown;
    clickOn(GetDlgItem(box, IDOK));
    EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }));
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the question stays";

    locateFile(dialog, good / "bin" / "java.exe");
    ProcessResult r = finish(started);
    EXPECT_EQ(r.exitCode, 0u) << r.err << log;
    EXPECT_EQ(readReport(report).first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher");
    OwnedKey key;
    EXPECT_TRUE(openKey(key, HKEY_LOCAL_MACHINE, located.c_str()) == ERROR_SUCCESS ||
                openKey(key, HKEY_CURRENT_USER, located.c_str()) == ERROR_SUCCESS)
        << located;
    key.reset();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, located.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, located.c_str());
}

// Wrapper mode by entry 155 has no progress window: the preparation dialog opens only for the runtime
// question and closes once it is answered. A failure after that is still shown, without an owner.
TEST_F(Dialogs, WrapperModeOpensTheDialogOnlyForTheQuestion) {
    mkmedia::setConfig(description, ConfigId::NoPreparationDialog, "1");
    mkmedia::setConfig(description, ConfigId::VmOptions, "-Dstandin.report=" + report.string() + " --no-such-option");
    writeSetup();
    fs::copy(fixtures() / "runtime", dir / "runtime", fs::copy_options::recursive);
    auto started = start(L"-manual");
    HWND dialog = runtimeDialog();
    ASSERT_TRUE(dialog);
    HWND preparation = findWindow(L"MyDialogClass", widen(product));
    ASSERT_TRUE(preparation) << "the question's owner";
    const DWORD pid = processOf(dialog);
    EXPECT_EQ(globalMarker(), 1u);
    EXPECT_EQ(processMarker(pid), 0u) << "no progress window";
    locateFile(dialog, dir / "runtime" / "bin" / "java.exe");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(waitFor([&] { return !IsWindow(preparation); })) << "closed once answered";
    HWND box = waitForWindow(L"#32770", L"Error");
    ASSERT_TRUE(box) << "the refused VM is reported";
    EXPECT_TRUE(mentions(controlTexts(box), "The JVM could not be started.")) << controlTexts(box);
    clickOn(GetDlgItem(box, IDOK));
    ProcessResult r = finish(started);
    EXPECT_EQ(r.exitCode, 1u) << r.err << log;
    EXPECT_TRUE(hasLogLine(log, "ERROR: Could not start JVM")) << log;
}

// The runtime downloaded after the runtime dialog's Download button: text 1003 says so and the status
// line shows the connection, then the figures in the translation's own form (a download in paced
// pieces lasts long enough for several of them), the bar following the percentage over its whole
// width. Afterwards the status line is hidden again, the bar has the start-up work's range back and
// the downloaded runtime starts the Java program.
TEST_F(Dialogs, DownloadShowsItsProgressInThePreparationDialog) {
    const DownloadServer server = downloadServer();
    ASSERT_NE(server.port, 0) << "the loopback server is not running (ctest starts it with download_server_start)";
    mkmedia::setConfig(description, ConfigId::RuntimeDownloadAddress,
                       narrow(loopbackAddress(server.port, "/slow/jre.tar.gz")));
    mkmedia::setMessage(description, MessageId::Downloading, u"tvk is downloading a runtime");
    mkmedia::setMessage(description, MessageId::InitializingConnection, u"tvk connects");
    mkmedia::setMessage(description, MessageId::DownloadProgress, u"got %.2f of %.2f MB, %.1f%%, %.1f kb/s");
    writeSetup();
    Signal showWindow("tvk_dialogs_download"), end(showWindow.name + "_end");
    writeFile(scenario, "await=" + showWindow.name + "\nwindow=0\nawait=" + end.name + "\n");
    RunOptions options;
    withoutProxy(options);
    auto started = start(L"-manual", options);
    HWND question = runtimeDialog();
    ASSERT_TRUE(question);
    HWND dialog = GetWindow(question, GW_OWNER);
    ASSERT_TRUE(dialog);
    HWND status = GetDlgItem(dialog, 1002);
    clickOn(GetDlgItem(question, 1004));

    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(status); })) << "the status line shows";
    EXPECT_EQ(textOf(GetDlgItem(dialog, 1003)), L"tvk is downloading a runtime");
    EXPECT_EQ(textOf(GetDlgItem(dialog, 2)), L"Cancel");
    // Each change of the status line and, while it shows figures, of the position.
    std::vector<std::string> texts;
    std::vector<int> positions;
    int figuresSeen = 0;
    std::set<int> ends;
    waitFor([&] {
        const std::string text = narrow(textOf(status));
        const int position = progressOf(dialog), end = progressEndOf(dialog);
        // Read last: the status line is hidden before the range is given back, so what was read
        // while it still shows belongs to the download.
        const bool shown = IsWindowVisible(status);
        if (texts.empty() || texts.back() != text) {
            texts.push_back(text);
            // The second figures: the bar has had time to move.
            if (text.starts_with("got ") && ++figuresSeen == 2) screenshot("download-dialog");
        }
        if (text.starts_with("got ") && shown) {
            if (positions.empty() || positions.back() != position) positions.push_back(position);
            ends.insert(end);
        }
        return !shown;
    });
    std::string seen;
    for (const std::string& text : texts) seen += text + "\n";
    EXPECT_FALSE(IsWindowVisible(status)) << "hidden after the download\n" << seen;
    const auto connecting = std::find(texts.begin(), texts.end(), "tvk connects");
    ASSERT_NE(connecting, texts.end()) << seen;
    ASSERT_GE(texts.end() - connecting, 3) << "two figures at least\n" << seen;
    // The total is the served archive's size in MB (1 MB is 2^20 bytes): the stand-in runtime, whose
    // size follows the build of its libraries.
    char total[32];
    std::snprintf(total, sizeof total, "%.2f", double(fs::file_size(fixtures() / "jre.tar.gz")) / (1 << 20));
    std::string totalPattern = total;
    totalPattern.replace(totalPattern.find('.'), 1, "\\.");
    const std::regex figures("got \\d+\\.\\d\\d of " + totalPattern + R"( MB, \d+\.\d%, \d+\.\d kb/s)");
    for (auto text = connecting + 1; text != texts.end(); ++text)
        EXPECT_TRUE(std::regex_match(*text, figures)) << *text;
    std::string moved;
    for (int p : positions) moved += std::to_string(p) + " ";
    EXPECT_GE(positions.size(), 2u) << moved;
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << moved;
    EXPECT_EQ(ends, std::set<int>{100}) << "the percentage fills the bar";

    // Unpacked like an included runtime; the watcher takes the bar on, the status line stays hidden.
    EXPECT_TRUE(waitFor([&] { return progressOf(dialog) > 200; })) << progressOf(dialog);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(IsWindowVisible(status));
    showWindow.set();
    EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(dialog); })) << "hidden once the Java window shows";
    end.set();
    ProcessResult r = finish(started);
    EXPECT_EQ(r.exitCode, 0u) << r.err << log;
    for (const char* line : {"Downloading JRE", "download successful", "Done", "extracting JRE"})
        EXPECT_TRUE(hasLogLine(log, line)) << line << "\n" << log;
    EXPECT_EQ(readReport(report).first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher");
}

// A download whose every attempt gets an error page ends with the download-failed message over the
// dialog and exit 1, leaving neither the page nor the temporary directory (the test build of the
// launcher waits only briefly between attempts).
TEST_F(Dialogs, FailedDownloadEndsWithItsMessage) {
    const DownloadServer server = downloadServer();
    ASSERT_NE(server.port, 0) << "the loopback server is not running (ctest starts it with download_server_start)";
    mkmedia::setConfig(description, ConfigId::RuntimeDownloadAddress,
                       narrow(loopbackAddress(server.port, "/missing/jre.tar.gz")));
    writeSetup(binDir() / "timed_launcher.exe");
    RunOptions options;
    withoutProxy(options);
    options.environment[L"TVK_TEST_DOWNLOAD_WAITS"] = L"20,5";
    auto started = start(L"-manual", options);
    HWND question = runtimeDialog();
    ASSERT_TRUE(question);
    HWND dialog = GetWindow(question, GW_OWNER);
    clickOn(GetDlgItem(question, 1004));
    HWND box = waitForWindow(L"#32770", L"Error");
    ASSERT_TRUE(box);
    const std::string shown = controlTexts(box);
    EXPECT_TRUE(mentions(shown, "Error downloading the Java(TM) Runtime Environment.")) << shown;
    EXPECT_EQ(GetWindow(box, GW_OWNER), dialog);
    clickOn(GetDlgItem(box, IDOK));
    ProcessResult r = finish(started);
    EXPECT_EQ(r.exitCode, 1u) << r.err << log;
    EXPECT_EQ(countLogLines(log, "ERROR: the server answered with HTTP status 404"), 3u) << log;
    EXPECT_EQ(countLogLines(log, "ERROR: Retry JRE download"), 3u) << log;
    EXPECT_TRUE(tempDirs().empty()) << "the temporary directory is removed";
}

// Screenshots for review with the windows' frames and captions, which Wine draws only inside a
// virtual desktop of its own (there is no window manager): the preparation dialog while the Java
// program starts, and the runtime dialog in front of it. The windows of another desktop cannot be
// found from this one: each shot is taken once the log says the dialog is up, and the setup file is
// then ended by its process. Last, so that the desktop's window is gone before anything else is
// looked at.
TEST_F(Dialogs, FramedScreenshotsInAVirtualDesktop) {
    mkmedia::setConfig(description, ConfigId::RuntimeDownloadAddress, "http://127.0.0.1:9/jre.tar.gz");
    writeFile(scenario, "await=tvk_dialogs_never\n");
    struct Shot {
        const char* name;
        const wchar_t* arguments;
        const char* logLine;
    } shots[] = {
        {"framed-preparation-dialog", L"", "calling main"},
        {"framed-runtime-dialog", L"-manual", "Download location"},
    };
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    writeSetup();
    RunOptions options;
    options.environment[L"TMP"] = options.environment[L"TEMP"] = tmp.wstring();
    options.environment[L"TARVELINK_LOG"] = L"yes";
    options.workingDirectory = tmp;
    options.timeoutMs = 30000;
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        auto started = std::async(std::launch::async, [&] {
            return runProcess(L"C:\\windows\\explorer.exe",
                              L"/desktop=tvkshot,700x400 \"" + setup.wstring() + L"\" " + shot.arguments, options);
        });
        const fs::path log = tmp / "tvk_nlog_1.log";
        EXPECT_TRUE(waitFor([&] { return fs::exists(log) && mentions(readFile(log), shot.logLine); }));
        Sleep(2000);  // the dialogs shown and painted
        screenshot(shot.name);
        OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
            if (_wcsicmp(entry.szExeFile, L"setup.exe") != 0) continue;
            OwnedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
            TerminateProcess(process.get(), 0xDEAD);
            WaitForSingleObject(process.get(), 10000);
        }
        started.get();  // explorer's own end, or its end by the time-out: the shot was the point
        fs::remove(log);
    }
}

}  // namespace
