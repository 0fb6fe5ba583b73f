// A whole Java launch on the stand-in runtime, seen through the report its JVM writes.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

class JavaLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshDir(std::string("launch_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        home = makeStandinJavaHome(dir / "jre", "21.0.2");
        jar = binDir().parent_path() / "standin" / "tvkruntime.jar";
        report = dir / "report.txt";
        description = mkmedia::installerDefaults("Launch Test");
        mkmedia::setConfig(description, ConfigId::ClassPath, "A1" + jar.string());
        mkmedia::setConfig(description, ConfigId::VmOptions, "-Dstandin.report=" + report.string() + " -Xss2m");
        mkmedia::setConfig(description, ConfigId::MainClass, "com.example.App");
    }
    void TearDown() override { removeJvmCacheEntriesUnder(dir); }

    // Runs `probe` (launch_natives_probe.exe has a registerNatives of its own) as a setup file.
    ProcessResult launch(const std::wstring& arguments, const char* probe = "launch_probe.exe",
                         RunOptions options = {}) {
        std::string error;
        EXPECT_TRUE(mkmedia::writeSetupFile(binDir() / probe, description, dir / "probe.exe", error));
        options.environment[L"TVK_PROBE_RUNTIME"] = home.wstring();
        return runSetup(dir / "probe.exe", arguments, dir, options);
    }

    void setScenario(const std::string& text) {
        writeFile(dir / "scenario.txt", text);
        mkmedia::setConfig(
            description, ConfigId::VmOptions,
            "-Dstandin.report=" + report.string() + " -Dstandin.scenario=" + (dir / "scenario.txt").string());
    }

    fs::path dir, home, jar, report;
    mkmedia::MediaDescription description;
};

TEST_F(JavaLaunch, MainGetsTheLauncherValuesAndTheCommandLine) {
    ProcessResult r = launch(L"-q -J-Xmx64m -Dsun.locale.formatasdefault=true user arg");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_NE(r.out.find("launched 1"), std::string::npos) << r.out << r.err;
    Report got = readReport(report);
    EXPECT_EQ(got.first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher");
    std::vector<std::string> args = got.all("arg");
    ASSERT_GE(args.size(), 9u) << readFile(report);
    EXPECT_EQ(args[0], "false");             // entry 107 is 5: not a GUI application
    EXPECT_EQ(args[1], "com.example.App");   // entry 122
    EXPECT_EQ(args[4], "false");             // entry 106
    EXPECT_EQ(std::vector<std::string>(args.end() - 3, args.end()),
              (std::vector<std::string>{"-q", "user", "arg"}))
        << "-J and formatasdefault arguments are not the program's";

    // The launcher's own properties open the option list; -J arguments are options.
    std::vector<std::string> options = got.all("option");
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(options[0].rfind("-Dzolta.isTarvelink=true", 0), 0u) << options[0];
    bool xmx = false, classPath = false;
    for (const std::string& option : options) {
        xmx |= option == "-Xmx64m";
        classPath |= option.rfind("-Djava.class.path=", 0) == 0 && option.find(jar.string()) != std::string::npos;
    }
    EXPECT_TRUE(xmx);
    EXPECT_TRUE(classPath);

    // main runs on a thread of its own with the stack size -Xss asked for, and the JVM is destroyed.
    EXPECT_EQ(got.first("main.thread"), got.first("create.thread"));
    EXPECT_GE(std::stoll(got.first("main.stack")), 2097152LL);
    EXPECT_EQ(got.first("destroyed"), "true");
    EXPECT_TRUE(got.has("native", "com/tarvelink/runtime/installer/helper/NativeLogger.cleanup0 ()V"))
        << readFile(report);
}

// A stack size from 2 GiB on is logged as the unsigned number it is.
TEST_F(JavaLaunch, LargeStackSizeIsLoggedUnsigned) {
    mkmedia::setConfig(description, ConfigId::VmOptions, "-Dstandin.report=" + report.string() + " -Xss3g");
    ProcessResult r = launch(L"-q");
    EXPECT_NE(r.out.find("launched 1"), std::string::npos) << r.out << r.err;
    std::string log = readLog(dir);
    EXPECT_NE(log.find("] used stack size 3221225472\r\n"), std::string::npos) << log;
}

// Another thread of the launcher attaches itself once the JVM exists; main waits until it has.
TEST_F(JavaLaunch, OtherThreadsAttachOnceTheJvmExists) {
    const std::string event = "tvk_attached_" + std::to_string(GetCurrentProcessId());
    setScenario("await=" + event + "\n");
    RunOptions options;
    options.environment[L"TVK_PROBE_ATTACHED_EVENT"] = widen(event);
    ProcessResult r = launch(L"-q", "launch_probe.exe", options);
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out.find("attached before"), std::string::npos);
    EXPECT_NE(r.out.find("attached\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("launched 1"), std::string::npos) << r.out;
    Report got = readReport(report);
    EXPECT_TRUE(got.has("scenario.await", event));
    EXPECT_TRUE(got.all("scenario.await.timedOut").empty());
}

// A class file of our own: the launcher's main class, declaring no methods at all.
std::string classWithoutMethods(const std::string& name) {
    std::string bytes("\xCA\xFE\xBA\xBE\x00\x00\x00\x34\x00\x05", 10);
    auto utf8 = [&](const std::string& text) {
        bytes.push_back(1);
        bytes.push_back((char)(text.size() >> 8));
        bytes.push_back((char)(text.size() & 0xFF));
        bytes.append(text);
    };
    bytes.append("\x07\x00\x02", 3);
    utf8(name);
    bytes.append("\x07\x00\x04", 3);
    utf8("java/lang/Object");
    bytes.append("\x00\x21\x00\x01\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00", 14);
    return bytes;
}

// The launcher's main class missing from the class path, or there without a main method: each ends
// with its own message. A missing class is logged with the class path it was looked for on.
TEST_F(JavaLaunch, MissingMainClassOrMethodEndsWithItsMessage) {
    fs::path classes = dir / "classes";
    fs::create_directories(classes / "com" / "tarvelink" / "runtime" / "launcher");
    writeFile(classes / "com" / "tarvelink" / "runtime" / "launcher" / "WinLauncher.class",
              classWithoutMethods("com/tarvelink/runtime/launcher/WinLauncher"));
    fs::create_directories(dir / "elsewhere");
    const std::string notFound = "ERROR: main class com/tarvelink/runtime/launcher/WinLauncher not found on ";
    struct Case {
        const char* what;
        std::string classPath;  // configuration entry 121
        const char* message;
        std::string logged;  // the line naming the class path; empty: no such line
    };
    for (const Case& c :
         {Case{"nothing on the class path", "", "Couldn't load main class.", notFound + "the class path \"\""},
          Case{"a main class without methods", "A1" + classes.string(), "Main method not found.", ""},
          Case{"another folder on the class path", "A1" + (dir / "elsewhere").string(), "Couldn't load main class.",
               notFound + "the class path \"" + (dir / "elsewhere").string() + "\""}}) {
        mkmedia::setConfig(description, ConfigId::ClassPath, c.classPath);
        ProcessResult r = launch(L"-q");
        EXPECT_EQ(r.exitCode, 1u) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        const std::string log = readLog(dir);
        fs::remove(dir / "tvk_nlog_1.log");
        if (c.logged.empty()) {
            EXPECT_EQ(countLogLines(log, notFound), 0u) << c.what << "\n" << log;
        } else {
            EXPECT_TRUE(hasLogLine(log, c.logged)) << c.what << "\n" << log;
        }
    }
}

TEST_F(JavaLaunch, SplashSettingsReachTheJavaSide) {
    const std::pair<int32_t, const char*> settings[] = {{ConfigId::SplashScreen, "1"},
                                                        {ConfigId::SplashSettingForJava, "0"},
                                                        {ConfigId::SplashFirstLineText, "status"},
                                                        {ConfigId::SplashFirstLineX, "10"},
                                                        {ConfigId::SplashFirstLineY, "20"},
                                                        {ConfigId::SplashFirstLineColour, "0,0,0"},
                                                        {ConfigId::SplashFirstLineFontSize, "12"},
                                                        {ConfigId::SplashFirstLineFontWeight, "1"},
                                                        {ConfigId::SplashSecondLineText, "v1"},
                                                        {ConfigId::SplashSecondLineX, "3"},
                                                        {ConfigId::SplashSecondLineY, "4"},
                                                        {ConfigId::SplashSecondLineColour, "c"},
                                                        {ConfigId::SplashSecondLineFontSize, "5"},
                                                        {ConfigId::SplashSecondLineFontWeight, "6"}};
    for (const auto& [id, text] : settings) mkmedia::setConfig(description, id, text);
    ProcessResult r = launch(L"-q");
    EXPECT_NE(r.out.find("launched 1"), std::string::npos) << r.err;
    EXPECT_TRUE(readReport(report).has(
        "call", "com/zolta/runtime/WinLauncher.initAwtSplashConfig(true, false, \"status\", 10, 20, \"0,0,0\", 12, 1, "
                "\"v1\", 3, 4, \"c\", 5, 6)"))
        << readFile(report);
}

TEST_F(JavaLaunch, ExceptionFromMainFailsTheLaunch) {
    fs::path scenario = dir / "scenario.txt";
    writeFile(scenario, "throw=java/lang/IllegalStateException:broken on purpose\n");
    mkmedia::setConfig(description, ConfigId::VmOptions,
                       "-Dstandin.report=" + report.string() + " -Dstandin.scenario=" + scenario.string());
    ProcessResult r = launch(L"-q");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_NE(r.out.find("launched 0"), std::string::npos) << r.out;
    std::string log = readLog(dir);
    EXPECT_NE(log.find("] ERROR: an exception occurred\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("broken on purpose"), std::string::npos) << log;
    EXPECT_NE(r.err.find("java.lang.IllegalStateException: broken on purpose"), std::string::npos)
        << "the stack trace goes to standard error: " << r.err;
}

// registerNatives answers in one byte: the launcher reads AL, whatever the bits above it hold. A false
// answer is logged and told to the Java side.
TEST_F(JavaLaunch, RegisterNativesAnswersInOneByte) {
    const std::string initFromLauncher = "com/tarvelink/runtime/installer/platform/win32/Common.initFromLauncher";
    const std::pair<const wchar_t*, bool> cases[] = {{L"5a5a5a00", true}, {L"a5a5a501", false}};
    for (const auto& [result, failed] : cases) {
        SCOPED_TRACE(narrow(result));
        fs::remove(dir / "tvk_nlog_1.log");
        RunOptions options;
        options.environment[L"TVK_PROBE_REGISTER_RESULT"] = result;
        ProcessResult r = launch(L"-q", "launch_natives_probe.exe", options);
        EXPECT_NE(r.out.find("launched 1"), std::string::npos) << r.out << r.err;
        std::string log = readLog(dir);
        EXPECT_EQ(log.find("] ERROR: registering helper dll failed\r\n") != std::string::npos, failed) << log;
        std::vector<std::string> calls = {initFromLauncher + "(true)"};
        if (failed) calls.push_back(initFromLauncher + "(false)");
        EXPECT_EQ(readReport(report).all("call"), calls);
    }
}

// An exception thrown by a Java method the launcher calls before main is reported with its text and
// cleared, and the launch goes on (the stand-in VM records any JNI call made while it is pending).
TEST_F(JavaLaunch, ExceptionsBeforeMainAreReportedAndCleared) {
    mkmedia::setConfig(description, ConfigId::SplashScreen, "1");
    const std::pair<const char*, const char*> cases[] = {
        {"com.zolta.runtime.WinLauncher.initAwtSplashConfig", "launch_probe.exe"},
        {"com.tarvelink.runtime.installer.platform.win32.Common.initFromLauncher", "launch_natives_probe.exe"},
    };
    for (const auto& [method, probe] : cases) {
        SCOPED_TRACE(method);
        fs::remove(dir / "tvk_nlog_1.log");
        setScenario(std::string("throwFrom=") + method + "=java.lang.IllegalStateException:thrown before main\n");
        RunOptions options;
        options.environment[L"TVK_PROBE_REGISTER_RESULT"] = L"1";
        ProcessResult r = launch(L"-q", probe, options);
        EXPECT_NE(r.out.find("launched 1"), std::string::npos) << r.out << r.err;
        std::string log = readLog(dir);
        EXPECT_NE(log.find("] ERROR: an exception occurred\r\n[0:"), std::string::npos) << log;
        EXPECT_NE(log.find("] ERROR: java.lang.IllegalStateException: thrown before main\r\n"), std::string::npos)
            << log;
        Report got = readReport(report);
        EXPECT_EQ(got.first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher") << log;
        EXPECT_TRUE(got.has("setProperty", "zolta.moduleName=" + narrow((dir / "probe.exe").wstring())));
    }
}

// An older runtime's System without setProperty: no string is made while the lookup's error is pending.
TEST_F(JavaLaunch, MissingSetPropertyIsLoggedOnly) {
    setScenario("remove=java.lang.System.setProperty\n");
    ProcessResult r = launch(L"-q");
    EXPECT_NE(r.out.find("launched 1"), std::string::npos) << r.out << r.err;
    std::string log = readLog(dir);
    EXPECT_NE(log.find("] ERROR: could not get method for module name init\r\n"), std::string::npos) << log;
    EXPECT_FALSE(readReport(report).first("main.class").empty());
}

// When the VM cannot give the exception's text (out of memory), the exception is still reported and cleared.
TEST_F(JavaLaunch, ExceptionWithoutItsTextStillFailsTheLaunch) {
    setScenario("fail=GetStringChars\nthrow=java/lang/IllegalStateException:no text\n");
    ProcessResult r = launch(L"-q");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_NE(r.out.find("launched 0"), std::string::npos) << r.out << r.err;
    std::string log = readLog(dir);
    EXPECT_NE(log.find("] ERROR: an exception occurred\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] ERROR: could not call main\r\n"), std::string::npos) << log;
    EXPECT_TRUE(readReport(report).has("scenario.fail", "GetStringChars"));
}

}  // namespace
