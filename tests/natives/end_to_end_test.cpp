// Natives as the Java installer reaches them: a setup file starts the stand-in runtime, whose scenario
// calls the natives by name through what registerNatives bound; the report and Wine's own state agree.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "owned_handles.h"
#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

fs::path startupFixtures() { return binDir().parent_path() / "fixtures" / "startup"; }

class NativesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshDir(std::string("natives_e2e_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        report = dir / "report.txt";
        description = mkmedia::installerDefaults("Natives Test");
        description.files.push_back({"tvkruntime.jar", binDir().parent_path() / "standin" / "tvkruntime.jar", {}, false});
        description.files.push_back({"jre.tar.gz", startupFixtures() / "jre.tar.gz", {}, false});
    }
    void TearDown() override { removeJvmCacheEntriesUnder(dir); }

    // Writes folder\setup.exe, whose runtime reports to folder\report.txt and runs a scenario line
    // each: a call of a win32 class's native ("Registry.keyExists0(...)") or an instruction
    // ("await=NAME"). Returns the setup file.
    fs::path writeSetup(const fs::path& folder, const std::vector<std::string>& lines) {
        std::string scenario;
        for (const std::string& line : lines) {
            const bool isCall = std::isupper(static_cast<unsigned char>(line[0]));
            scenario += (isCall ? "call=com/tarvelink/runtime/installer/platform/win32/" : "") + line + "\n";
        }
        writeFile(folder / "scenario.txt", scenario);
        mkmedia::MediaDescription media = description;
        mkmedia::setConfig(media, ConfigId::VmOptions,
                           "-Dstandin.report=" + (folder / "report.txt").string() +
                               " -Dstandin.scenario=" + (folder / "scenario.txt").string());
        std::string error;
        EXPECT_TRUE(mkmedia::writeSetupFile(launcherImage(), media, folder / "setup.exe", error)) << error;
        return folder / "setup.exe";
    }

    // Runs the setup file of these scenario lines quietly; the report of the run.
    Report run(const std::vector<std::string>& lines, RunOptions options = {}) {
        ProcessResult r = runSetup(writeSetup(dir, lines), L"-q", dir, options);
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        trace = r.trace;
        return readReport(report);
    }

    // The results of the scenario's calls in order, "METHOD=VALUE" each.
    static std::vector<std::string> results(const Report& report) {
        std::vector<std::string> values;
        for (std::string value : report.all("result")) values.push_back(value.substr(value.find('.') + 1));
        return values;
    }

    fs::path dir, report;
    mkmedia::MediaDescription description;
    std::string trace;  // Wine's trace of the last run
};

// A scenario's text literal.
std::string javaText(const std::string& text) {
    std::string literal = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') literal.push_back('\\');
        literal.push_back(c);
    }
    return literal + "\"";
}

std::wstring registryText(HKEY root, const wchar_t* key, const wchar_t* value, REGSAM view = 0) {
    wchar_t data[256] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(root, key, value, RRF_RT_REG_SZ | (view == KEY_WOW64_32KEY ? RRF_SUBKEY_WOW6432KEY : 0), nullptr,
                     data, &size) != ERROR_SUCCESS)
        return L"(none)";
    return data;
}

// A scenario's byte[] literal holding ASCII text as UTF-16LE with its terminating zero character.
std::string utf16Literal(const std::string& text) {
    std::string literal = "\"";
    for (char c : text) literal += (c == '\\' ? std::string("\\\\") : std::string(1, c)) + "\\0";
    return literal + "\\0\\0\"";
}

// How often Wine's relay trace shows SHChangeNotify called with this event and these flags.
size_t changeNotifyCalls(const std::string& trace, const char* eventAndFlags) {
    const std::string call = std::string("Call shell32.SHChangeNotify(") + eventAndFlags;
    size_t calls = 0;
    for (size_t at = trace.find(call); at != std::string::npos; at = trace.find(call, at + 1)) ++calls;
    return calls;
}

bool keyExists(HKEY root, const wchar_t* key, REGSAM view = 0) {
    OwnedKey opened;
    return openKey(opened, root, key, KEY_READ | view) == ERROR_SUCCESS;
}

TEST_F(NativesEndToEnd, RegistryKeysAndValuesInBothViews) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tvk_natives_e2e");
    Report got = run({
        R"(Registry.createKey0(2, "Software\\tvk_natives_e2e\\app\\child", 0))",
        R"(Registry.setValue0(2, "Software\\tvk_natives_e2e\\app", "name", "Natives Test", 1, 0))",
        R"(Registry.setValue0(2, "Software\\tvk_natives_e2e\\app", "path", "%ProgramFiles%\\app", 5, 0))",
        R"(Registry.setValue0(2, "Software\\tvk_natives_e2e\\app", "list", {"one", "two"}, 3, 0))",
        R"(Registry.setValue0(2, "Software\\tvk_natives_e2e\\app", "gone", "soon", 1, 0))",
        R"(Registry.getValue0(2, "Software\\tvk_natives_e2e\\app", "name", 0))",
        R"(Registry.getValue0(2, "Software\\tvk_natives_e2e\\app", "path", 0))",
        R"(Registry.getValue0(2, "Software\\tvk_natives_e2e\\app", "list", 0))",
        R"(Registry.deleteValue0(2, "Software\\tvk_natives_e2e\\app", "gone", 0))",
        R"(Registry.enumSubKeys0(2, "Software\\tvk_natives_e2e\\app", 0))",
        R"(Registry.enumValues0(2, "Software\\tvk_natives_e2e\\app", 0))",
        R"(Registry.setValue0(3, "Software\\tvk_natives_e2e32\\sub", "bits", "32", 1, 512))",
        R"(Registry.keyExists0(3, "Software\\tvk_natives_e2e32", 512))",
        R"(Registry.keyExists0(3, "Software\\tvk_natives_e2e32", 256))",
        R"(Registry.createKey0(3, "Software\\tvk_natives_e2e32_doomed\\a\\b", 512))",
        R"(Registry.deleteKey0(3, "Software\\tvk_natives_e2e32_doomed", false, 512))",
        R"(Registry.keyExists0(3, "Software\\tvk_natives_e2e32_doomed", 512))",
    });
    EXPECT_EQ(results(got), (std::vector<std::string>{
                                "createKey0=true",
                                "setValue0=true",
                                "setValue0=true",
                                "setValue0=true",
                                "setValue0=true",
                                R"(getValue0="Natives Test")",
                                R"(getValue0=com/tarvelink/api/windows/WinRegistry$ExpandString("%ProgramFiles%\\app"))",
                                R"(getValue0=["one", "two"])",
                                "deleteValue0=void",
                                R"(enumSubKeys0=["child"])",
                                // Wine's registry enumerates values in the order of their names.
                                R"(enumValues0=["list", "name", "path"])",
                                "setValue0=true",
                                "keyExists0=true",
                                "keyExists0=false",
                                "createKey0=true",
                                "deleteKey0=void",
                                "keyExists0=false",
                            }))
        << readFile(report);
    // What Wine's registry holds afterwards.
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"Software\\tvk_natives_e2e\\app", L"name"), L"Natives Test");
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"Software\\tvk_natives_e2e\\app", L"gone"), L"(none)");
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, L"Software\\tvk_natives_e2e\\app\\child"));
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\tvk_natives_e2e32\\sub", L"bits"), L"32");
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"Software\\tvk_natives_e2e32", KEY_WOW64_64KEY));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\tvk_natives_e2e32_doomed"));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tvk_natives_e2e");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\tvk_natives_e2e32");
}

TEST_F(NativesEndToEnd, ServiceInstalledConfiguredStartedStoppedAndRemoved) {
    const std::string name = "tvk_e2e_service_" + std::to_string(GetCurrentProcessId());
    // The service's command line: "PROGRAM" quick "FOLDER".
    std::string binary = "\"";
    binary.append((binDir() / "test_service.exe").string()).append("\" quick \"").append(dir.string()).append("\"");
    const std::string quotedName = javaText(name);
    // Made before the start, so the service finds it to set however fast it runs.
    OwnedHandle running(CreateEventW(nullptr, TRUE, FALSE, widen("Global\\tvktest_running_" + name).c_str()));
    Report got = run({
        "Win32Services.installService0(" + quotedName + R"(, "E2E service", )" + javaText(binary) + ")",
        "Win32Services.changeServiceConfig0(" + quotedName + R"(, "E2E changed", null, 16, 3, null, "NT AUTHORITY\\LocalSystem", null, "Set end to end"))",
        "Win32Services.startService0(" + quotedName + R"(, {"one", "two words"}))",
        "await=Global\\tvktest_running_" + name,
        "Win32Services.queryStatus0(" + quotedName + ")",
        "Win32Services.getStartType0(" + quotedName + ")",
        "Win32Services.stopService0(" + quotedName + ", 10000)",
        "Win32Services.queryStatus0(" + quotedName + ")",
        "Win32Services.uninstallService0(" + quotedName + ")",
        "Win32Services.queryStatus0(" + quotedName + ")",
    });
    std::vector<std::string> seen = results(got);
    // A deleted service goes once the service manager lets go of it, which may be just after the
    // deletion returned: the last query finds it gone or stopped.
    ASSERT_FALSE(seen.empty()) << readFile(report);
    EXPECT_TRUE(seen.back() == "queryStatus0=1060" || seen.back() == "queryStatus0=-1") << seen.back();
    seen.back() = "queryStatus0=1060";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "installService0=0", "changeServiceConfig0=0", "startService0=0", "queryStatus0=-4",
                        "getStartType0=-3", "stopService0=0", "queryStatus0=-1", "uninstallService0=0",
                        "queryStatus0=1060"}))
        << readFile(report);
    EXPECT_TRUE(got.all("scenario.await.timedOut").empty());
    EXPECT_EQ(readFile(dir / "arguments.txt"), "one\ntwo words\n");
    OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    DWORD openError = 0;
    for (int pass = 0; pass < 100; ++pass) {  // up to 10 s for the manager to drop it
        OwnedService left(OpenServiceW(manager.get(), widen(name).c_str(), SERVICE_QUERY_STATUS));
        openError = left ? 0 : GetLastError();
        if (!left) break;
        Sleep(100);
    }
    EXPECT_EQ(openError, DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
}

// The folder and version natives bound in the setup file's process: the profile folder, the Windows
// directory, a drive type, Wine's answer for a universal name, and two comparisons of version resources.
TEST_F(NativesEndToEnd, FoldersAndFileVersions) {
    wchar_t profile[MAX_PATH] = {};
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::string newer = javaText((binDir() / "versioned_2_0_0_0.dll").string());
    const std::string older = javaText((binDir() / "versioned_1_9_9_9.dll").string());
    const std::string missing = javaText((dir / "missing.dll").string());
    Report got = run({
        "FolderInfo.getSpecialFolder0(1004, false)",
        "FolderInfo.getWindowsDirectory0()",
        R"(FolderInfo.getDriveType0("C:\\"))",
        R"(FolderInfo.getUniversalPathName0("C:\\windows"))",
        "FileVersion.compare0(" + older + ", " + newer + ")",
        "FileVersion.compare0(" + newer + ", " + missing + ")",
    });
    EXPECT_EQ(results(got), (std::vector<std::string>{
                                "getSpecialFolder0=" + javaText(narrow(profile)),
                                "getWindowsDirectory0=" + javaText(narrow(windows)),
                                "getDriveType0=3",
                                R"(getUniversalPathName0=";2250")",
                                "compare0=2",
                                "compare0=3",
                            }))
        << readFile(report);
}

// A shortcut as the Java installer makes one: COM on its thread, the link with the run-as flag, the
// shell told about it (both calls in Wine's relay trace), COM undone.
TEST_F(NativesEndToEnd, ShortcutCreatedAndTheShellNotified) {
    wchar_t windows[MAX_PATH] = L"";
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::string windowsDir = narrow(windows), notepad = windowsDir + "\\notepad.exe";
    const fs::path link = dir / "End to end.lnk";
    RunOptions options;
    traceMessageBoxes(options);
    Report got = run({"ShellLink.initialize0()",
                      "ShellLink.createWide0(" + javaText(link.string()) + ", " + javaText(notepad) + ", " +
                          javaText(windowsDir) + R"(, null, "--from-java", true, "Made end to end", 3))",
                      "ShellLink.changeNotify0(" + utf16Literal(link.string()) + ", " + utf16Literal(dir.string()) + ")",
                      "ShellLink.uninitialize()"},
                     options);
    EXPECT_EQ(results(got), (std::vector<std::string>{"initialize0=true", "createWide0=true", "changeNotify0=true",
                                                      "uninitialize=true"}))
        << readFile(report);
    ASSERT_TRUE(fs::exists(link));
    const std::string bytes = readFile(link);
    ASSERT_GT(bytes.size(), 0x40u);
    EXPECT_EQ(bytes[0x3C], 3) << "the show command in the link's header";
    // The link's texts are stored as UTF-16 (the target as ANSI): each appears in the file.
    for (const std::string& text : {std::string("--from-java"), std::string("Made end to end")}) {
        std::string utf16;
        for (char c : text) utf16.append({c, '\0'});
        EXPECT_NE(bytes.find(utf16), std::string::npos) << text;
    }
    EXPECT_NE(bytes.find(notepad), std::string::npos);
    EXPECT_EQ(changeNotifyCalls(trace, "00000002,00000005,"), 1u) << trace.substr(0, 2000);
    EXPECT_EQ(changeNotifyCalls(trace, "00001000,00001005,"), 1u);
}

// The account natives as the Java installer reaches them: who runs it, an account's name, an access
// entry on a folder, and a user creation that Wine's net functions end at their third step.
TEST_F(NativesEndToEnd, CurrentUserAccountsAndAccess) {
    HANDLE opened = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened));
    OwnedHandle token(opened);
    BYTE user[512] = {};
    DWORD bytes = 0;
    ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, user, sizeof user, &bytes));
    wchar_t* sidText = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sidText));
    OwnedLocal heldSid(sidText);
    const fs::path folder = dir / "granted";
    fs::create_directories(folder);
    Report got = run({
        "Win32UserInfo.getUserSid0()",
        "Win32UserInfo.getElevationType0()",
        "Win32UserInfo.isMemberOfGroup0(544)",
        R"(Win32UserInfo.getAccountName0("S-1-5-32-544", false))",
        "ACLHandling.addACE(" + javaText(folder.string()) + ", false, true, false, false, false, 0, null)",
        R"(Win32UserInfo.addUser0("tvke2e", "pw", null, null, null, false, false))",
    });
    EXPECT_EQ(results(got), (std::vector<std::string>{
                                "getUserSid0=" + javaText(narrow(sidText)),
                                "getElevationType0=2",
                                "isMemberOfGroup0=true",
                                R"(getAccountName0=".\\Administrators")",
                                "addACE=true",
                                R"(addUser0="3 2140")",
                            }))
        << readFile(report);
}

}  // namespace

namespace {

// The open-file natives as the Java side calls them in the launcher's process: the file the VM holds
// open is listed with Wine's name for it, and the drive's link resolves.
TEST_F(NativesEndToEnd, OpenFilesListedAndDriveLinkResolved) {
    writeFile(dir / "held.txt", "held");
    wchar_t drive[MAX_PATH] = L"";
    ASSERT_GT(QueryDosDeviceW(L"C:", drive, MAX_PATH), 0u);
    Report got = run({
        "hold=" + (dir / "held.txt").string(),
        "Win32Handle.list0()",
        R"(Win32Handle.getDeviceName0("\\??\\C:"))",
        R"(Win32Handle.getDeviceName0("\\GLOBAL??\\C:"))",
    });
    const std::vector<std::string> values = results(got);
    ASSERT_EQ(values.size(), 3u) << readFile(report);
    // {int[] handle values, String[] names}: the held file once, by the name Wine gives file objects.
    const std::string held = javaText("\\??\\" + narrow(fs::absolute(dir / "held.txt").wstring()));
    EXPECT_EQ(values[0].rfind("list0=[[", 0), 0u) << values[0];
    EXPECT_NE(values[0].find(held), std::string::npos) << values[0];
    EXPECT_EQ(values[0].find(held), values[0].rfind(held)) << values[0];
    EXPECT_EQ(values[1], "getDeviceName0=" + javaText(narrow(drive)));
    EXPECT_EQ(values[2], "getDeviceName0=null");
}

// Two Java processes of an installer talk over a pipe: the runtime of one setup file listens, that of
// another connects, both run at once, and blocks go both ways: empty, across the pipe's buffer of
// 65536 bytes, several in a row. Each runtime's report shows what it read.
TEST_F(NativesEndToEnd, PipeBetweenTwoRuntimes) {
    const std::string backend = "Win32CommunicationBackend.";
    const std::string pipe = javaText("\\\\.\\pipe\\tvk_e2e_" + std::to_string(GetCurrentProcessId()));
    // A side's scenario, the results it reports after its first call (the handle), and how many blocks
    // it reads and compares.
    struct Side {
        std::vector<std::string> lines, results;
        size_t compared = 0;
    } listener, client;
    listener.lines = {backend + "createListener0(" + pipe + ")", "keep=pipe", backend + "connectNamedPipe0($pipe)"};
    listener.results = {"connectNamedPipe0=true"};
    client.lines = {backend + "connectClient0(" + pipe + ")", "keep=pipe"};
    // A block from one side to the other: written there, read here and compared with what was written.
    auto send = [&](Side& from, Side& to, const std::string& block, const std::string& shown) {
        from.lines.push_back(backend + "writeDataBlock0($pipe, " + block + ")");
        from.results.push_back("writeDataBlock0=true");
        to.lines.insert(to.lines.end(), {backend + "readDataBlock0($pipe)", "expect=" + block});
        to.results.push_back("readDataBlock0=" + shown);
        ++to.compared;
    };
    auto sendPattern = [&](Side& from, Side& to, size_t size, int seed) {
        send(from, to, "pattern:" + std::to_string(size) + ":" + std::to_string(seed), "byte[" + std::to_string(size) + "]");
    };
    send(client, listener, R"("")", "[]");
    send(listener, client, R"("")", "[]");
    sendPattern(client, listener, 100000, 1);
    sendPattern(listener, client, 100000, 2);
    const size_t sizes[] = {65535, 65536, 65537, 1000, 65};
    for (size_t i = 0; i < std::size(sizes); ++i) sendPattern(client, listener, sizes[i], int(10 + i));
    for (size_t i = 0; i < std::size(sizes); ++i) sendPattern(listener, client, sizes[i], int(20 + i));
    send(client, listener, R"("x")", "[120]");
    // The client goes; the listener's next read finds the pipe broken and gives no block.
    client.lines.push_back(backend + "closeHandle0($pipe)");
    client.results.push_back("closeHandle0=void");
    listener.lines.insert(listener.lines.end(), {backend + "readDataBlock0($pipe)", backend + "disconnectNamedPipe0($pipe)",
                                                 backend + "closeHandle0($pipe)"});
    listener.results.insert(listener.results.end(), {"readDataBlock0=null", "disconnectNamedPipe0=void", "closeHandle0=void"});

    const fs::path listenerDir = dir / "listener", clientDir = dir / "client";
    fs::create_directories(listenerDir);
    fs::create_directories(clientDir);
    const fs::path listenerSetup = writeSetup(listenerDir, listener.lines);
    const fs::path clientSetup = writeSetup(clientDir, client.lines);
    ProcessResult listenerRun;
    std::thread background([&] { listenerRun = runSetup(listenerSetup, L"-q", listenerDir); });
    const ProcessResult clientRun = runSetup(clientSetup, L"-q", clientDir);
    background.join();
    EXPECT_EQ(listenerRun.exitCode, 0u) << listenerRun.err;
    EXPECT_EQ(clientRun.exitCode, 0u) << clientRun.err;

    for (const auto& [side, folder, first, none] : {std::tuple(&listener, listenerDir, "createListener0=", "-1"),
                                                     std::tuple(&client, clientDir, "connectClient0=", "0")}) {
        SCOPED_TRACE(folder.filename().string());
        const Report report = readReport(folder / "report.txt");
        std::vector<std::string> got = results(report);
        ASSERT_FALSE(got.empty()) << readFile(folder / "report.txt");
        EXPECT_EQ(got.front().rfind(first, 0), 0u) << got.front();
        EXPECT_NE(got.front(), std::string(first) + none);
        got.erase(got.begin());
        EXPECT_EQ(got, side->results) << readFile(folder / "report.txt");
        EXPECT_EQ(report.all("expect"), std::vector<std::string>(side->compared, "same"));
    }
}

}  // namespace
