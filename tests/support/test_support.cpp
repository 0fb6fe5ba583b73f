#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {
// Output reaches ctest through a pipe, where the C runtime buffers it: a test program that ends
// abnormally would lose everything it printed, its own name included.
const bool unbufferedOutput = [] {
    // This runs in a static initializer, so it takes effect before main and before gtest prints
    // anything; with no buffer, each write goes straight to the pipe.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return true;
}();
}  // namespace

namespace {

// Takes what a pipe holds without blocking: a process the child started (Wine may start its desktop
// process on the way) can keep a pipe open long after the child ended.
void drainPipe(HANDLE pipe, std::string& text) {
    // It reads only as many bytes as PeekNamedPipe reports, so ReadFile never waits. It stops when
    // nothing is available, when the peek fails or when a read returns no bytes.
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[4096];
        DWORD got = 0;
        // Each read is capped at the buffer size: with 10000 bytes available the loop reads 4096,
        // 4096 and then 1808.
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) || got == 0)
            return;
        text.append(buffer, got);
    }
}

// Where the Unix standard error of this process (and of GUI programs it starts) is kept.
std::string wineTraceFile() {
    char path[MAX_PATH];
    // A return of 0 means the variable is unset. A value that does not fit makes the call return
    // the size it needs, which is at least MAX_PATH, so both cases give an empty string.
    DWORD n = GetEnvironmentVariableA("TVK_WINE_STDERR", path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

// Builds the child's environment from this process's variables plus the changes. The map compares
// names without regard to case, so a change to "path" replaces "Path". The result is sorted, with
// entries separated by nulls and an extra null at the end, as CREATE_UNICODE_ENVIRONMENT expects.
std::vector<wchar_t> environmentBlock(const std::map<std::wstring, std::wstring>& changes) {
    std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> variables(
        [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* p = current; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        // The search starts at index 1 so that entries whose names begin with '=' survive:
        // "=C:=C:\dir" gives the name "=C:" and the value "C:\dir".
        size_t eq = entry.find(L'=', 1);
        if (eq != std::wstring::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : changes) {
        // An empty value removes the variable, so a child can never be given a variable set to an
        // empty string; withoutProxy relies on this.
        if (value.empty()) variables.erase(name);
        else variables[name] = value;
    }
    std::vector<wchar_t> block;
    for (const auto& [name, value] : variables) {
        std::wstring entry = name + L"=" + value;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

}  // namespace

// The line must stand between the "] " that ends a log prefix and the CRLF that ends the line, so
// "a" does not match a line reading "ab".
bool hasLogLine(const std::string& log, const std::string& line) {
    return log.find("] " + line + "\r\n") != std::string::npos;
}

size_t countLogLines(const std::string& log, const std::string& start) {
    size_t count = 0;
    // Every occurrence of "] " followed by start counts, and each search resumes one character
    // past the previous match.
    for (size_t at = log.find("] " + start); at != std::string::npos; at = log.find("] " + start, at + 1)) ++count;
    return count;
}

ProcessResult runProcess(const fs::path& program, const std::wstring& arguments, const RunOptions& options) {
    ProcessResult result;
    // Everything created with this descriptor starts out inheritable; the read ends are then made
    // non-inheritable, so the child receives only the write ends and the NUL handle.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr, nul = nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (options.redirect) {
        CreatePipe(&outRead, &outWrite, &inherit, 1 << 16);
        CreatePipe(&errRead, &errWrite, &inherit, 1 << 16);
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
        // Standard input is NUL, so a child that reads input gets end of file instead of waiting
        // for input.
        nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
    }
    // The program path is quoted so that spaces in it do not split the child's first argument.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    std::vector<wchar_t> environment = environmentBlock(options.environment);
    std::wstring dir = options.workingDirectory.wstring();
    std::string traceFile = wineTraceFile();
    // The trace file's size before the start is recorded, so only the bytes appended during this
    // run are put in result.trace.
    size_t traceStart = traceFile.empty() ? 0 : readFile(traceFile).size();
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    DWORD startError = 0;
    // Under load Wine now and then fails to start a process with an internal error; that says
    // nothing about the program, so the start is tried again.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(300);
        // Handles are inherited only when pipes were made. commandLine is passed as writable
        // memory because CreateProcessW may modify that buffer.
        started = CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, options.redirect,
                                 CREATE_UNICODE_ENVIRONMENT | (options.withoutConsole ? DETACHED_PROCESS : 0),
                                 environment.data(), dir.empty() ? nullptr : dir.c_str(), &startup, &process);
        startError = started ? 0 : GetLastError();
        // Only ERROR_INTERNAL_ERROR is retried. Success or any other error ends the loop, so there
        // are at most three attempts, 300 ms apart.
        if (startError != ERROR_INTERNAL_ERROR) break;
    }
    // The parent drops its copies of the write ends, leaving the child as the only writer.
    for (HANDLE h : {outWrite, errWrite, nul})
        if (h) CloseHandle(h);
    if (started) {
        ULONGLONG deadline = GetTickCount64() + options.timeoutMs;
        for (;;) {
            // The wait lasts 10 ms at a time, and the pipes are drained after every wait. A child
            // that fills a 64 KiB pipe therefore keeps running, and output written just before the
            // child ends is still collected.
            bool ended = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
            if (outRead) drainPipe(outRead, result.out);
            if (errRead) drainPipe(errRead, result.err);
            if (ended) break;
            if (GetTickCount64() > deadline) {
                result.timedOut = true;
                // After a timeout the process is ended and waited for, so the exit code read below
                // is the one passed to TerminateProcess, and timedOut is set.
                TerminateProcess(process.hProcess, 0xDEAD);
                WaitForSingleObject(process.hProcess, INFINITE);
                break;
            }
        }
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "could not start " << program << " (error " << startError << ")";
        // A program that did not start reports this exit code along with a test failure.
        result.exitCode = 0xFFFFFFFF;
    }
    for (HANDLE h : {outRead, errRead})
        if (h) CloseHandle(h);
    if (!traceFile.empty()) {
        std::string trace = readFile(traceFile);
        if (trace.size() > traceStart) result.trace = trace.substr(traceStart);
    }
    return result;
}

// Fixtures are located relative to the folder of the running test program or its parent.
fs::path binDir() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return fs::path(std::wstring(path, n)).parent_path();
}

fs::path launcherImage() { return binDir() / "mediastub.exe"; }

// Any earlier contents of the folder are removed and removal errors are ignored;
// create_directories still throws if the folder cannot be made.
fs::path freshDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / "tvktests" / name;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir;
}

// A failed write is reported as a non-fatal expectation, and the output path is returned either
// way.
fs::path writeSetupFile(const mkmedia::MediaDescription& description, const fs::path& output) {
    std::string error;
    EXPECT_TRUE(mkmedia::writeSetupFile(launcherImage(), description, output, error)) << error;
    return output;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Seeking past the end and then writing leaves a gap that reads back as zero bytes: start "ab", a
// hole of 3 and tail "c" give a 6-byte file.
void writeFileWithHole(const fs::path& path, const std::string& start, uint64_t holeSize, const std::string& tail) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << start;
    out.seekp((std::streamoff)(start.size() + holeSize));
    out << tail;
    ASSERT_TRUE(out.good()) << path;
}

std::string readLog(const fs::path& dir, int number) {
    std::string text = readFile(dir / ("tvk_nlog_" + std::to_string(number) + ".log"));
    // Strips the UTF-8 byte-order mark, as logText does for the native log.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

ProcessResult runSetup(const fs::path& setupFile, const std::wstring& arguments, const fs::path& tempDir,
                       RunOptions options) {
    // emplace keeps any value the caller already set for these names, so a caller's own TMP, TEMP
    // or log setting wins.
    options.environment.emplace(L"TMP", tempDir.wstring());
    options.environment.emplace(L"TEMP", tempDir.wstring());
    options.environment.emplace(L"TARVELINK_LOG", L"yes");
    // Never the build tree: whatever the child does with relative paths stays in the test's folder.
    if (options.workingDirectory.empty()) options.workingDirectory = tempDir;
    return runProcess(setupFile, arguments, options);
}

void traceMessageBoxes(RunOptions& options) {
    // Without the trace file every "no box was shown" check would pass whatever the child did.
    if (wineTraceFile().empty())
        ADD_FAILURE() << "message boxes cannot be traced: run the test program through scripts/wine-run.sh";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Debug", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        // One value for every test program of the prefix, which may run beside each other: message
        // boxes, attaching to a console, and the shell's change notifications.
        static const wchar_t include[] = L"user32.MessageBoxW;kernel32.AttachConsole;shell32.SHChangeNotify";
        // The size includes the terminating null, as REG_SZ data needs.
        RegSetValueExW(key, L"RelayInclude", 0, REG_SZ, (const BYTE*)include, sizeof include);
        RegCloseKey(key);
    }
    // With relay tracing on, Wine writes the listed calls to the Unix standard error, which is the
    // file named by TVK_WINE_STDERR.
    options.environment[L"WINEDEBUG"] = L"+relay";
}

size_t consoleAttachCalls(const std::string& traceText) {
    // Wine names the library in capitals there.
    const std::string call = "Call KERNEL32.AttachConsole(";
    size_t calls = 0;
    for (size_t at = traceText.find(call); at != std::string::npos; at = traceText.find(call, at + 1)) ++calls;
    return calls;
}

// Wine prints a traced string argument as L"..." with C escapes and \xNNNN for other characters.
std::vector<std::wstring> messageBoxTexts(const std::string& traceText) {
    const std::string& stderrText = traceText;
    std::vector<std::wstring> texts;
    const std::string call = "Call user32.MessageBoxW(";
    for (size_t at = stderrText.find(call); at != std::string::npos; at = stderrText.find(call, at + 1)) {
        size_t open = stderrText.find("L\"", at);
        // If no quoted string follows a call, the scan stops there.
        if (open == std::string::npos) break;
        std::wstring text;
        for (size_t i = open + 2; i < stderrText.size() && stderrText[i] != '"'; ++i) {
            char c = stderrText[i];
            if (c != '\\' || i + 1 >= stderrText.size()) {
                text += (wchar_t)(unsigned char)c;
                continue;
            }
            char e = stderrText[++i];
            if (e == 'n') text += L'\n';
            else if (e == 'r') text += L'\r';
            else if (e == 't') text += L'\t';
            else if (e == 'x' || e == 'u') {
                text += (wchar_t)std::stoul(stderrText.substr(i + 1, 4), nullptr, 16);
                i += 4;
            } else text += (wchar_t)(unsigned char)e;
        }
        texts.push_back(text);
    }
    return texts;
}

// Runs the current test again in a child copy of this program, filtered to this one test and
// marked by TVK_TEST_CHILD. In the child this returns true, so the test body runs there. In the
// parent, beforeChild runs first and the function returns false after checking the child's exit
// code and its single passed test.
bool inOwnProcess(const std::function<void()>& beforeChild) {
    static const wchar_t kChildVariable[] = L"TVK_TEST_CHILD";
    if (GetEnvironmentVariableW(kChildVariable, nullptr, 0) > 0) return true;
    if (beforeChild) beforeChild();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    wchar_t self[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    RunOptions options;
    options.environment[kChildVariable] = L"1";
    options.timeoutMs = 120000;
    ProcessResult child =
        runProcess(std::wstring(self, length),
                   L"--gtest_filter=" + widen(std::string(info->test_suite_name()) + "." + info->name()), options);
    EXPECT_EQ(child.exitCode, 0u) << child.out;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test."), std::string::npos) << child.out;
    return false;
}

fs::path makeStandinJavaHome(const fs::path& home, const std::string& version, const std::string& library,
                             const std::string& settings) {
    // copy_file with default options fails if a target already exists, so home must not already
    // hold these files.
    fs::create_directories(home / "bin" / "server");
    fs::copy_file(binDir() / "standin_java.exe", home / "bin" / "java.exe");
    fs::copy_file(binDir().parent_path() / "standin" / library / "jvm.dll", home / "bin" / "server" / "jvm.dll");
    fs::copy_file(binDir().parent_path() / "standin" / "splash" / "splashscreen.dll", home / "bin" / "splashscreen.dll");
    std::string lines = settings;
    // The version line is appended directly to settings, so settings must end with "\n" or the two
    // lines run together.
    if (!version.empty()) lines += "stderr=openjdk version \"" + version + "\" 2024-01-16\n";
    writeFile(home / "bin" / "standin.txt", lines);
    return home;
}

void removeJvmCacheEntriesUnder(const fs::path& dir) {
    // Cache keys are the lower-cased absolute path with slashes for backslashes.
    std::string prefix = dir.string();
    // For example, C:\Temp\X gives the prefix "c:/temp/x".
    for (char& c : prefix) c = c == '\\' ? '/' : (char)tolower((unsigned char)c);
    HKEY cache = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\korvalent\\zolta\\jvms", 0, KEY_READ | KEY_WRITE, &cache) != ERROR_SUCCESS)
        return;
    std::vector<std::string> doomed;
    char name[1024];
    // Matching names are collected first and deleted afterwards, because deleting subkeys during
    // enumeration would shift the indexes.
    for (DWORD i = 0;; ++i) {
        // size is reset before each call because RegEnumKeyExA overwrites it with the length of
        // the name it returned.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(cache, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (std::string(name).rfind(prefix, 0) == 0) doomed.push_back(name);
    }
    for (const std::string& key : doomed) RegDeleteKeyA(cache, key.c_str());
    RegCloseKey(cache);
}

DownloadServer downloadServer() {
    DownloadServer server;
    // The port file holds two numbers, the server's port and then a closed port; if the file is
    // missing, both stay at their defaults.
    std::ifstream(binDir().parent_path() / "fixtures" / "download" / "port") >> server.port >> server.closedPort;
    return server;
}

std::wstring loopbackAddress(int port, const std::string& path) {
    return widen("http://127.0.0.1:" + std::to_string(port) + path);
}

void withoutProxy(RunOptions& options) {
    // The empty values make environmentBlock remove these variables, so the child inherits no
    // proxy settings from this process.
    for (const wchar_t* name : {L"http_proxy", L"HTTP_PROXY", L"https_proxy", L"HTTPS_PROXY", L"all_proxy"})
        options.environment[name] = L"";
}

}  // namespace testing_support
