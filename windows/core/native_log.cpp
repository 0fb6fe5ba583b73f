#include "native_log.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>

#include "launch_state.h"
#include "owned_handles.h"

namespace {

struct LogState {
    CRITICAL_SECTION lock;
    bool lockCreated = false;
    bool initialized = false;
    bool havePath = false;
    std::wstring path;
    OwnedHandle stream;  // open only while a line is written
    ULONGLONG startMs = 0;
    bool deleteAtExit = false;
    bool pathHandedOut = false;
    NativeLog::FolderSource folderSource = nullptr;
    // Batches: while one is open, lines are gathered here as they go to the file and written by
    // batchWriter every kBatchIntervalMs. None is gathered once the process ends.
    int batchDepth = 0;
    bool ending = false;
    std::string gathered;
    OwnedHandle batchEnded;   // set when the last batch ends: batchWriter leaves
    OwnedHandle batchWriter;  // none when it could not be started: lines are then written at once
};

constexpr DWORD kBatchIntervalMs = 100;

LogState& logState() {
    static LogState state;
    return state;
}

ULONGLONG systemTimeMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return t.QuadPart / 10000;
}

// The file is written as the C runtime's UTF-8 text mode writes it: UTF-8, line feeds as CR LF.
std::string fileBytes(const std::wstring& text) {
    std::wstring crlf;
    crlf.reserve(text.size() + 8);
    for (wchar_t c : text) {
        if (c == L'\n') crlf += L'\r';
        crlf += c;
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, crlf.data(), (int)crlf.size(), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string utf8((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, crlf.data(), (int)crlf.size(), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

void writeBytes(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
}

void writeText(HANDLE file, const std::wstring& text) { writeBytes(file, fileBytes(text)); }

HANDLE openForAppending(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE createLogFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        static const char bom[] = "\xEF\xBB\xBF";
        DWORD written = 0;
        WriteFile(file, bom, 3, &written, nullptr);
    }
    return file;
}

bool environmentSaysYes(const char* name) {
    char value[kTextUnits];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value && strcmp(value, "yes") == 0;
}

void setUp(LogState& s) {
    s.initialized = true;  // before anything that may log itself (the base choice does)
    const bool requested = launchState().logRequested || environmentSaysYes("ZOLTA_LOG") ||
                           environmentSaysYes("TARVELINK_LOG");
    if (!requested) {
        if (!launchState().installerLauncher || launchState().delayedDeletion) return;
        s.deleteAtExit = true;
        atexit(NativeLog::removeAtExit);
    }

    std::wstring dir = s.folderSource ? s.folderSource() : std::wstring();
    if (dir.empty()) dir = L"c:\\";
    else if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';

    for (int n = 1; n <= 1000; ++n) {
        s.path = formatWide(L"%stvk_nlog_%d.log", dir.c_str(), n);
        if (GetFileAttributesW(s.path.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    }
    s.havePath = true;
    s.stream.reset(createLogFile(s.path));
    if (!s.stream) {
        s.path = L"c:\\tvk_nlog";
        s.stream.reset(createLogFile(s.path));
        if (!s.stream) return;
    }

    std::vector<wchar_t> exe(kTextUnits);
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), (DWORD)exe.size());
    exe[n < exe.size() ? n : exe.size() - 1] = 0;
    time_t now = time(nullptr);
    const char* when = ctime(&now);
    // Written unbuffered: nothing waits in the launcher for a flush (the disk's own cache is not
    // forced: a crash of the launcher does not lose what the system holds).
    writeText(s.stream.get(), formatWide(L"Started executable %s at %S\n", exe.data(), when ? when : "\n"));
    s.startMs = systemTimeMs();
}

// The log's lock, held for the scope. Left on every path: a line that cannot be allocated throws out
// of the holder's scope, and the lock must not stay with a thread that may end.
struct HeldLog {
    LogState& s;
    explicit HeldLog(LogState& state) : s(state) {
        if (!s.lockCreated) {  // the first call is made on the main thread before any other exists
            InitializeCriticalSection(&s.lock);
            s.lockCreated = true;
        }
        EnterCriticalSection(&s.lock);
    }
    ~HeldLog() { LeaveCriticalSection(&s.lock); }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;
};

// With the lock held. Lines that cannot be written (the file cannot be opened) are dropped, as a
// line written at once would be.
void writeGathered(LogState& s) {
    if (s.gathered.empty()) return;
    OwnedHandle file(openForAppending(s.path));
    if (file) writeBytes(file.get(), s.gathered);
    s.gathered.clear();
}

DWORD WINAPI writeGatheredEveryInterval(void* batchEnded) {
    while (WaitForSingleObject((HANDLE)batchEnded, kBatchIntervalMs) == WAIT_TIMEOUT) {
        HeldLog held(logState());
        writeGathered(held.s);
    }
    return 0;
}

std::wstring lineText(LogState& s, bool isError, const wchar_t* format, va_list args) {
    int elapsed = (int)(systemTimeMs() - s.startMs);
    std::wstring line = formatWide(L"[%d:%d] ", elapsed / 1000, elapsed % 1000);
    if (isError) line += L"ERROR: ";
    line += formatWideV(format, args);
    line += L'\n';
    return line;
}

void writeLine(bool isError, const wchar_t* format, va_list args) {
    HeldLog held(logState());
    LogState& s = held.s;
    if (s.initialized && s.batchWriter && !s.ending) {
        if (s.havePath) s.gathered += fileBytes(lineText(s, isError, format, args));
        return;
    }
    if (s.havePath && !s.stream) s.stream.reset(openForAppending(s.path));
    if (!s.initialized) setUp(s);
    if (s.stream) {
        writeText(s.stream.get(), lineText(s, isError, format, args));
        s.stream.close();
    }
}

}  // namespace

std::wstring formatWideV(const wchar_t* format, va_list args) {
    va_list sizing;
    va_copy(sizing, args);
    int length = _vscwprintf(format, sizing);
    va_end(sizing);
    if (length <= 0) return {};
    std::wstring text((size_t)length + 1, L'\0');
    va_list copy;
    va_copy(copy, args);
    _vsnwprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.resize((size_t)length);
    return text;
}

std::wstring formatWide(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = formatWideV(format, args);
    va_end(args);
    return text;
}

namespace NativeLog {

void log(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(false, format, args);
    va_end(args);
}

void error(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(true, format, args);
    va_end(args);
}

const wchar_t* path() {
    LogState& s = logState();
    if (!s.havePath) return nullptr;
    s.pathHandedOut = true;
    return s.path.c_str();
}

void setFolderSource(FolderSource source) { logState().folderSource = source; }

void removeAtExit() {
    LogState& s = logState();
    if (s.deleteAtExit && !s.pathHandedOut && s.havePath) DeleteFileW(s.path.c_str());
}

void beginBatch() {
    HeldLog held(logState());
    LogState& s = held.s;
    if (s.batchDepth++ > 0 || s.ending) return;
    s.batchEnded.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (s.batchEnded)
        s.batchWriter.reset(CreateThread(nullptr, 0, writeGatheredEveryInterval, s.batchEnded.get(), 0, nullptr));
}

void endBatch() {
    OwnedHandle writer, ended;
    {
        HeldLog held(logState());
        LogState& s = held.s;
        if (s.batchDepth == 0 || --s.batchDepth > 0) return;
        writeGathered(s);
        writer = std::move(s.batchWriter);
        ended = std::move(s.batchEnded);
    }
    // The writer takes the lock for its last round: it is waited for without it.
    if (ended) SetEvent(ended.get());
    if (writer) WaitForSingleObject(writer.get(), INFINITE);
}

void writeGatheredLines() {
    HeldLog held(logState());
    held.s.ending = true;
    writeGathered(held.s);
}

}  // namespace NativeLog
