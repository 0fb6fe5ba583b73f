// The uninstaller started in an installed application's layout, as a child process under Wine, checked
// through the stand-in JVM's report, the log and the exit code.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <windows.h>

#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr const char* kWin32 = "com/tarvelink/runtime/installer/platform/win32/";
const std::string kInitTrue = std::string(kWin32) + "Common.initFromLauncher(true)";
const std::string kInitFalse = std::string(kWin32) + "Common.initFromLauncher(false)";

struct UninstallRun {
    ProcessResult result;
    std::string log;
};

class Uninstaller : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshDir(std::string("uninst_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        app = dir / "app";
        tmp = dir / "tmp";
        report = dir / "report.txt";
        scenario = dir / "scenario.txt";
        fs::create_directories(app / ".tarvelink");
        fs::create_directories(tmp);
        writeFile(scenario, "");
        fs::copy_file(binDir() / "tvkinst.dll", helperLibrary());
        fs::copy_file(binDir().parent_path() / "standin" / "tvkruntime.jar", app / ".tarvelink" / "tvkruntime.jar");
        makeStandinJavaHome(app / "jre", "21.0.2");
        // A windowed program (entry 107 is 1) takes only a runtime with javaw.exe beside java.exe.
        fs::copy_file(app / "jre" / "bin" / "java.exe", app / "jre" / "bin" / "javaw.exe");
        description = mkmedia::uninstallerDefaults("Uninstall Test");
        mkmedia::setConfig(description, ConfigId::VmOptions,
                           "-Dstandin.report=" + report.string() + " -Dstandin.scenario=" + scenario.string());
    }
    void TearDown() override { removeJvmCacheEntriesUnder(dir); }

    fs::path helperLibrary() const { return app / ".tarvelink" / "tvkinst.dll"; }

    // Writes app\uninstall.exe from the description and starts it with the log kept in `tmp`.
    UninstallRun run(const std::wstring& arguments, RunOptions options = {}) {
        std::string error;
        EXPECT_TRUE(mkmedia::writeSetupFile(binDir() / "uninstall.exe", description, app / "uninstall.exe", error))
            << error;
        UninstallRun started;
        fs::remove(report);
        started.result = runSetup(app / "uninstall.exe", arguments, tmp, options);
        EXPECT_FALSE(started.result.timedOut);
        if (fs::exists(tmp / "tvk_nlog_1.log")) started.log = readLog(tmp);
        fs::remove(tmp / "tvk_nlog_1.log");
        return started;
    }

    fs::path dir, app, tmp, report, scenario;
    mkmedia::MediaDescription description;
};

TEST_F(Uninstaller, StartsTheJavaUninstallerWithTheNativesOfTheHelperLibrary) {
    writeFile(scenario, std::string("call=") + kWin32 + "Registry.keyExists0(2, \"Software\", 0)\n");
    UninstallRun r = run(L"user-argument");
    ASSERT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;

    EXPECT_TRUE(hasLogLine(r.log, "load helper dll")) << r.log;
    EXPECT_EQ(countLogLines(r.log, "helper dll "), 1u) << r.log;
    EXPECT_TRUE(mentions(r.log, helperLibrary().string())) << r.log;
    EXPECT_FALSE(mentions(r.log, "helper dll (in-module)"));
    EXPECT_FALSE(mentions(r.log, "registering helper dll failed"));

    Report got = readReport(report);
    EXPECT_EQ(got.first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher");
    EXPECT_TRUE(got.has("arg", "com.tarvelink.runtime.installer.Uninstaller"));
    EXPECT_TRUE(got.has("arg", "user-argument"));
    const std::map<std::string, int> classes = nativesPerClass(got);
    EXPECT_EQ(classes.size(), 16u);
    EXPECT_EQ(got.all("native").size(), 82u);  // the registration table, as the installer binds it
    EXPECT_EQ(got.all("call"), std::vector<std::string>{kInitTrue});
    const std::vector<std::string> classPath = got.all("classpath");
    ASSERT_FALSE(classPath.empty());
    EXPECT_EQ(classPath.back(), (app / ".tarvelink" / "tvkruntime.jar").string());

    // The scenario's call ran through the helper library's native.
    EXPECT_EQ(got.all("result"), std::vector<std::string>{std::string(kWin32) + "Registry.keyExists0=true"});
    EXPECT_TRUE(got.all("result.exception").empty());
}

// What happens to the natives when the helper library is missing, lacks registerNatives, or cannot
// register them; the Java uninstaller starts every time.
TEST_F(Uninstaller, HelperLibraryProblemsAreLoggedAndTheUninstallerStillStarts) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& helper, const fs::path& scenario)> arrange;
        std::string logLine;  // an error line of the log, or empty
        std::vector<std::string> calls;
        bool someNatives;
    };
    const std::vector<Case> cases = {
        {"missing", [](const fs::path& helper, const fs::path&) { fs::remove(helper); }, "", {}, false},
        {"without registerNatives",
         [](const fs::path& helper, const fs::path&) {
             fs::copy_file(binDir() / "partial_natives.dll", helper, fs::copy_options::overwrite_existing);
         },
         "did not find register natives in helper dll", {}, false},
        // Misc lacks a native: its registration fails after earlier classes were bound.
        {"registration fails",
         [](const fs::path&, const fs::path& scenario) {
             writeFile(scenario, "remove=com.tarvelink.runtime.installer.platform.win32.Misc.toFront0\n");
         },
         "registering helper dll failed", {kInitTrue, kInitFalse}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(helperLibrary());
        fs::copy_file(binDir() / "tvkinst.dll", helperLibrary());
        writeFile(scenario, "");
        c.arrange(helperLibrary(), scenario);
        UninstallRun r = run(L"");
        EXPECT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
        EXPECT_TRUE(hasLogLine(r.log, "load helper dll")) << r.log;
        if (!c.logLine.empty()) {
            EXPECT_TRUE(mentions(r.log, c.logLine)) << r.log;
        }
        // The library is loaded by its full path and kept: a missing one leaves no module.
        EXPECT_TRUE(mentions(r.log, helperLibrary().string())) << r.log;
        Report got = readReport(report);  // also fails on a JNI call made with an exception pending
        EXPECT_EQ(got.first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher");
        EXPECT_EQ(got.all("call"), c.calls);
        EXPECT_EQ(!got.all("native").empty(), c.someNatives);
        EXPECT_LT(got.all("native").size(), 82u);
    }
}

TEST_F(Uninstaller, WithoutARuntimeTheUninstallerEndsWith83) {
    fs::remove_all(app / "jre");
    mkmedia::setConfig(description, ConfigId::JvmSearchSequence, "B.\\jre;");
    RunOptions options;
    for (const wchar_t* variable : {L"JAVA_HOME", L"JDK_HOME", L"ZOLTA_JAVA_HOME", L"TARVELINK_JAVA_HOME"})
        options.environment[variable] = L"";
    UninstallRun r = run(L"-q_tvk_internal", options);
    EXPECT_EQ(r.result.exitCode, kNoRuntimeExit) << r.result.err << r.log;
    EXPECT_FALSE(fs::exists(report));
}

// A failed launch ends with message 1005 and exit code 1; whether the box is shown follows the
// switches: "-q" only in the installer's style (entry 154), "-q_tvk_internal" only at the start.
TEST_F(Uninstaller, FailedLaunchShowsItsMessageAsTheSwitchesSay) {
    writeFile(scenario, "throw=java.lang.IllegalStateException:uninstaller broken\n");
    struct Case {
        std::wstring arguments;
        const char* installerStyle;
        bool boxShown;
    };
    const std::vector<Case> cases = {
        {L"", "1", true},
        {L"-q", "0", true},
        {L"-q", "1", false},
        {L"-q_tvk_internal", "0", false},
        {L"-q_tvk_internalX", "0", false},
        {L"x -q_tvk_internal", "0", true},
        {L"__tvk_reboot x", "0", true},  // only the whole argument text reboots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.arguments) + " with 154=" + c.installerStyle);
        mkmedia::setConfig(description, ConfigId::InstallerStyleUninstaller, c.installerStyle);
        RunOptions options;
        traceMessageBoxes(options);
        UninstallRun r = run(c.arguments, options);
        EXPECT_EQ(r.result.exitCode, 1u) << r.result.err << r.log;
        EXPECT_TRUE(mentions(r.log, "could not call main")) << r.log;
        std::vector<std::wstring> shown = messageBoxTexts(r.result.trace);
        if (c.boxShown) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].rfind(L"The JVM could not be started.", 0), 0u) << narrow(shown[0]);
        } else {
            EXPECT_TRUE(shown.empty()) << narrow(shown[0]);
        }
    }
}

// The console switches are looked at only where the configuration asks for them: "-console" with entry
// 154 or 156, "-c" only with 154, where it also switches message boxes off and ends the walk through
// the arguments (a "-console" or "-q" after it is not looked at). Each attach is a call that the trace
// shows; the launch fails, so a message box shows whether boxes were still on.
TEST_F(Uninstaller, ConsoleSwitchesFollowTheirConfigurationEntries) {
    writeFile(scenario, "throw=java.lang.IllegalStateException:uninstaller broken\n");
    struct Case {
        std::wstring arguments;
        const char* installerStyle;  // entry 154
        const char* honoursConsole;  // entry 156
        size_t attaches;
        bool boxShown;
    };
    const std::vector<Case> cases = {
        {L"-console", "0", "0", 0, true},
        {L"-console", "1", "0", 1, true},
        {L"-console", "0", "1", 1, true},
        {L"-c", "0", "0", 0, true},
        {L"-c", "0", "1", 0, true},
        {L"-c", "1", "0", 1, false},
        {L"-q", "0", "1", 0, true},
        {L"-c -console", "1", "0", 1, false},
        {L"-console -c", "1", "0", 2, false},
        {L"-console -console", "0", "1", 2, true},
        {L"-C --console", "1", "1", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.arguments) + " with 154=" + c.installerStyle + ", 156=" + c.honoursConsole);
        mkmedia::setConfig(description, ConfigId::InstallerStyleUninstaller, c.installerStyle);
        mkmedia::setConfig(description, ConfigId::UninstallerHonoursConsole, c.honoursConsole);
        RunOptions options;
        traceMessageBoxes(options);
        UninstallRun r = run(c.arguments, options);
        EXPECT_EQ(r.result.exitCode, 1u) << r.result.err << r.log;
        EXPECT_EQ(consoleAttachCalls(r.result.trace), c.attaches) << r.result.trace;
        std::vector<std::wstring> shown = messageBoxTexts(r.result.trace);
        ASSERT_EQ(shown.size(), c.boxShown ? 1u : 0u);
        if (c.boxShown) {
            EXPECT_EQ(shown[0].rfind(L"The JVM could not be started.", 0), 0u) << narrow(shown[0]);
        }
    }
}

// With entry 125, "-J-splash:none" is taken off the command line and reaches neither the VM options
// nor the Java program; without it, it is an ordinary argument.
TEST_F(Uninstaller, SplashNoneIsRemovedWhenJArgumentsAreVmOptions) {
    struct Case {
        const char* jArguments;
        bool reachesJava;
    };
    for (const Case& c : std::vector<Case>{{"1", false}, {"0", true}}) {
        SCOPED_TRACE(std::string("125=") + c.jArguments);
        mkmedia::setConfig(description, ConfigId::JArgumentsAreVmOptions, c.jArguments);
        UninstallRun r = run(L"-J-splash:none user -J-splash:none");
        ASSERT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
        Report got = readReport(report);
        EXPECT_TRUE(got.has("arg", "user"));
        EXPECT_EQ(got.has("arg", "-J-splash:none"), c.reachesJava);
        EXPECT_FALSE(got.has("option", "-splash:none"));
    }
}

// A second start of the same uninstaller forwards its command line to the running one, whose Java
// side gets it through startupPerformed on the listener's thread; the second start ends with 0.
TEST_F(Uninstaller, SecondStartForwardsItsCommandLineToTheRunningOne) {
    mkmedia::setConfig(description, ConfigId::SingleInstance, "1");
    const std::string release = "tvktest_uninst_release_" + std::to_string(GetCurrentProcessId());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, widen(release).c_str());
    ASSERT_NE(event, nullptr);
    writeFile(scenario, "await=" + release + "\n");
    UninstallRun first;
    std::thread running([&] { first = run(L""); });
    // The first start is running once its Java side is.
    auto reportHas = [&](const std::string& part) {
        for (int waited = 0; waited < 60000; waited += 100) {
            if (fs::exists(report) && mentions(readFile(report), part)) return true;
            Sleep(100);
        }
        return false;
    };
    const bool firstRuns = reportHas("main.class=");
    ProcessResult second = firstRuns ? runSetup(app / "uninstall.exe", L"-q", tmp) : ProcessResult{};
    const bool forwarded = firstRuns && reportHas("startupPerformed.thread=");
    SetEvent(event);
    running.join();
    CloseHandle(event);
    ASSERT_TRUE(firstRuns) << first.log;
    EXPECT_EQ(second.exitCode, 0u) << second.err;
    ASSERT_TRUE(forwarded) << readFile(report);
    Report got = readReport(report);
    EXPECT_EQ(first.result.exitCode, 0u) << first.result.err << first.log;
    EXPECT_TRUE(got.has("call", "com/zolta/Controller.startupPerformed(\"-q\")")) << readFile(report);
    EXPECT_NE(got.first("startupPerformed.thread"), got.first("main.thread"));
}

// The uninstaller's splash (entry 108) is its own 100 % image, handed to the runtime's splash library;
// "-J-splash:none" turns it off where entry 125 makes -J arguments options.
TEST_F(Uninstaller, ShowsItsSplashUnlessTurnedOff) {
    const fs::path calls = app / "jre" / "bin" / "splash-calls.txt";
    struct Case {
        const wchar_t* arguments;
        bool splashNone;  // entry 125
        bool shown;
    };
    const Case cases[] = {{L"", false, true}, {L"-J-splash:none", true, false}, {L"-J-splash:none", false, true}};
    mkmedia::setConfig(description, ConfigId::SplashScreen, "1");
    for (const Case& c : cases) {
        mkmedia::setConfig(description, ConfigId::JArgumentsAreVmOptions, c.splashNone ? "1" : "0");
        fs::remove(calls);
        UninstallRun r = run(c.arguments);
        EXPECT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
        const std::string recorded = fs::exists(calls) ? readFile(calls) : std::string();
        EXPECT_EQ(mentions(recorded, "load=png 400x240"), c.shown) << narrow(c.arguments) << "\n" << recorded << r.log;
    }
}

}  // namespace
