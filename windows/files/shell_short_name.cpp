#include "shell_short_name.h"

#include <algorithm>
#include <vector>

#include "launch_state.h"
#include "native_log.h"
#include "owned_handles.h"
#include "path_forms.h"

namespace {

constexpr DWORD kStillActive = 259;

// What the interpreter is asked about: `item`, taken against `folder` when one is given.
struct ShellQuery {
    std::wstring item;
    std::wstring folder;
};

// cmd.exe expands "%NAME%" in its command line, so a path holding '%' is never written there: its folder
// becomes the interpreter's current directory, which it does not expand, and only the file name (or "."
// for the folder itself) is named. The interpreter refuses a network folder as its current directory
// and would answer for its Windows folder instead; such a path, and a file name holding '%', get no
// answer. Wine's cmd.exe expands its own answer once more; the environment it is given (environmentFor)
// leaves it little to expand.
bool shellQuery(const std::wstring& path, ShellQuery& query) {
    if (path.find(L'%') == std::wstring::npos) {
        query.item = path;
        return true;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        query.folder = path;
        query.item = L".";
    } else {
        const size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos) return false;
        query.folder = path.substr(0, slash + 1);
        query.item = path.substr(slash + 1);
    }
    return query.item.find(L'%') == std::wstring::npos && query.folder.rfind(L"\\\\", 0) != 0;
}

// The interpreter's environment: the Windows folder only, so that no variable of the launcher's can
// be expanded into the answer.
std::vector<wchar_t> environmentFor(const std::wstring& windows) {
    const std::wstring entry = L"SystemRoot=" + windows;
    std::vector<wchar_t> block(entry.begin(), entry.end());
    block.insert(block.end(), {L'\0', L'\0'});
    return block;
}

}  // namespace

// cmd.exe's "%~sI" gives the short form even where the short-name functions of this process fail.
std::string shortNameViaShell(const std::wstring& path) {
    ShellQuery query;
    if (!shellQuery(path, query)) {
        NativeLog::log(L"not asking cmd.exe for %s", path.c_str());
        return {};
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE pipeRead = nullptr, pipeWrite = nullptr;
    if (!CreatePipe(&pipeRead, &pipeWrite, &inherit, 0)) {
        NativeLog::log(L"CreatePipe error (%d)", (int)GetLastError());
        return {};
    }
    OwnedHandle readEnd(pipeRead), writeEnd(pipeWrite);
    if (!SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
        NativeLog::log(L"SetHandleInformation error (%d)", (int)GetLastError());
        return {};
    }

    const std::wstring windows = windowsDirectoryW();
    std::vector<wchar_t> environment = environmentFor(windows);
    std::wstring command =
        windows + formatWide(L"\\system32\\cmd.exe /C for %%I in (\"%s\") do @echo %%~sI", query.item.c_str());
    NativeLog::log(L"executing %s", command.c_str());
    if (!query.folder.empty()) NativeLog::log(L"in the folder %s", query.folder.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                        query.folder.empty() ? nullptr : query.folder.c_str(), &startup, &child);
    writeEnd.close();  // the pipe ends when the interpreter's copy closes
    if (!started) {
        NativeLog::log(L"could not execute cmd.exe");
        return {};
    }
    OwnedHandle process(child.hProcess), thread(child.hThread);

    std::string output;
    char chunk[512];
    DWORD got = 0;
    while (output.size() < kTextUnits) {
        DWORD want = (DWORD)std::min(sizeof chunk, kTextUnits - output.size());
        if (!ReadFile(readEnd.get(), chunk, want, &got, nullptr) || got == 0) break;
        output.append(chunk, got);
    }
    readEnd.close();
    NativeLog::log(L"finished reading from cmd.exe %d \"%S\"", (int)output.size(), output.c_str());

    // The pipe can end a moment before the process does.
    WaitForSingleObject(process.get(), output.size() < kTextUnits ? 5000 : 0);
    DWORD exitCode = kStillActive;
    GetExitCodeProcess(process.get(), &exitCode);
    NativeLog::log(L"Exit Code %d", (int)exitCode);
    if (exitCode == kStillActive) {
        NativeLog::log(L"Terminating process");
        TerminateProcess(process.get(), 1);
        return {};
    }
    if (exitCode != 0 || output.size() < 6) return {};
    size_t end = output.find_first_of("\r\n");
    if (end == std::string::npos) return {};
    std::string answer = output.substr(0, end);
    NativeLog::log(L"Using %S", answer.c_str());
    return answer;
}
