// Helpers for tests that run the built launcher under Wine as a child process.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mkmedia.h"
#include "utf8_text.h"

namespace testing_support {

namespace fs = std::filesystem;

struct ProcessResult {
    DWORD exitCode = 0;
    bool timedOut = false;
    std::string out;  // standard output
    std::string err;  // standard error
    std::string trace;  // Wine's trace lines written while it ran (see traceMessageBoxes)
};

// A setup file without a runtime started with kQuietWithoutRuntime passes its checks and extraction
// and then ends with kNoRuntimeExit, without looking for an installed runtime ("-manual").
inline constexpr const wchar_t* kQuietWithoutRuntime = L"-q -manual";
inline constexpr DWORD kNoRuntimeExit = 83;

struct RunOptions {
    std::map<std::wstring, std::wstring> environment;  // added to (or, with an empty value, removed from) ours
    fs::path workingDirectory;
    DWORD timeoutMs = 60000;
    bool redirect = true;  // standard handles on pipes; without, the child has none of ours
    bool withoutConsole = false;  // no console to inherit, as after a double click
};

// Starts `program` with the command line `"program" arguments`, waits, collects its output.
ProcessResult runProcess(const fs::path& program, const std::wstring& arguments, const RunOptions& options = {});

// The folder of the running test program; the built launcher lies beside it.
fs::path binDir();
fs::path launcherImage();

// A fresh, empty folder for one test under the prefix's temporary folder.
fs::path freshDir(const std::string& name);

// Writes a setup file: the built launcher followed by the block of `description`.
fs::path writeSetupFile(const mkmedia::MediaDescription& description, const fs::path& output);

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& bytes);

// Writes `start`, then a hole of `holeSize` bytes that the file system need not store (positions
// beyond 2 GiB without writing gigabytes), then `tail`.
void writeFileWithHole(const fs::path& path, const std::string& start, uint64_t holeSize, const std::string& tail);

// The text of the native log that a run left in `dir` (UTF-8 without its byte order mark).
std::string readLog(const fs::path& dir, int number = 1);

// Runs a setup file with its log kept and placed in `tempDir` (TMP and TEMP point there); the child
// works in `tempDir` unless the options name another working directory.
ProcessResult runSetup(const fs::path& setupFile, const std::wstring& arguments, const fs::path& tempDir,
                       RunOptions options = {});

// Whether the native log `log` holds `line` as a whole line (after the line's time stamp).
bool hasLogLine(const std::string& log, const std::string& line);
// How many lines of the native log begin with `start` (after their time stamps).
size_t countLogLines(const std::string& log, const std::string& start);
inline bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The texts of the message boxes a run showed, read from Wine's trace of MessageBoxW.
std::vector<std::wstring> messageBoxTexts(const std::string& traceText);
// Options that make a child report its message boxes, and its calls that attach a console, on
// standard error.
void traceMessageBoxes(RunOptions& options);
// How often a run asked to attach to its parent's console, read from that trace.
size_t consoleAttachCalls(const std::string& traceText);

// Runs the current test case again in a child process of this test program, for cases whose state
// lives as long as the process. True in the child, which then runs the case's body; in the parent it
// calls `beforeChild` (to give up what the child needs), checks that the child passed the case, and
// returns false.
bool inOwnProcess(const std::function<void()>& beforeChild = {});

// A Java home of the stand-in runtime at `home`: bin\java.exe printing `version` as its version line
// (none when empty) after the lines of `settings` (see standin_java.cpp), and the stand-in JVM library
// `library` ("x64", "x86" or "noexport") as bin\server\jvm.dll, and the stand-in splash library as
// bin\splashscreen.dll. Returns `home`.
fs::path makeStandinJavaHome(const fs::path& home, const std::string& version, const std::string& library = "x64",
                             const std::string& settings = "");

// Removes the per-user version cache entries of java executables below `dir`.
void removeJvmCacheEntriesUnder(const fs::path& dir);

// The loopback HTTP server of the download tests (tests/download/loopback_server.py), which lives
// while the ctest fixture download_server runs; port 0 when it is not running.
struct DownloadServer {
    int port = 0;
    int closedPort = 0;  // nothing listens there
};
DownloadServer downloadServer();
std::wstring loopbackAddress(int port, const std::string& path);
// The loopback server is reached directly, whatever proxy the environment names.
void withoutProxy(RunOptions& options);


}  // namespace testing_support
