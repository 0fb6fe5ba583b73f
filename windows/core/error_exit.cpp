/*
 * Shows errors in a message box or on the console, and ends the launcher. Every error path runs
 * through showError. It calls the registered display hook, appends the native log's path and
 * chooses the output by launchState().messageBoxesOn. The fatal functions then exit with code 1
 * through endProcess with the registered cleanup hook. Message texts come from the appended block,
 * so they are empty until the block has been read.
 */
#include "error_exit.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appended_block.h"
#include "launch_state.h"
#include "native_log.h"
#include "process_end.h"

namespace {

std::wstring longFormOf(const wchar_t* path) {
    std::vector<wchar_t> buffer(kTextUnits);
    // Keeps the path as given when GetLongPathNameW fails or would need more than kTextUnits
    // units.
    DWORD n = GetLongPathNameW(path, buffer.data(), (DWORD)buffer.size());
    return n > 0 && n < buffer.size() ? std::wstring(buffer.data(), n) : std::wstring(path);
}

void writeToConsoleOrStderr(const std::wstring& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Output that is not a character device (a file, a pipe, or no handle at all) goes to stderr
    // in the ANSI code page; only a real console receives UTF-16 through WriteConsoleW.
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_CHAR) {
        int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
        std::string ansi(bytes > 0 ? (size_t)bytes : 0, '\0');
        if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), ansi.data(), bytes, nullptr, nullptr);
        fwrite(ansi.data(), 1, ansi.size(), stderr);
        fputc('\n', stderr);
        fflush(stderr);
        return;
    }
    DWORD written = 0;
    // When WriteConsoleW fails, the text is encoded in the console's output code page and written
    // as bytes to the same handle.
    if (!WriteConsoleW(out, text.data(), (DWORD)text.size(), &written, nullptr)) {
        int bytes = WideCharToMultiByte(GetConsoleOutputCP(), 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
        std::string encoded(bytes > 0 ? (size_t)bytes : 0, '\0');
        if (bytes > 0) WideCharToMultiByte(GetConsoleOutputCP(), 0, text.data(), (int)text.size(), encoded.data(), bytes, nullptr, nullptr);
        WriteFile(out, encoded.data(), (DWORD)encoded.size(), &written, nullptr);
    }
    FlushFileBuffers(out);
}

// The message text with its first "{0}" replaced by the parameter.
std::wstring messageWithParameter(int32_t id, const wchar_t* parameter) {
    std::vector<wchar_t> buffer(kTextUnits);
    getMessageText(id, buffer.data(), buffer.size());
    std::wstring text(buffer.data());
    // Only the first {0} is replaced; a null parameter, or a text without the placeholder, leaves
    // the text unchanged.
    if (parameter) {
        size_t at = text.find(L"{0}");
        if (at != std::wstring::npos) text.replace(at, 3, parameter);
    }
    return text;
}

std::wstring widenParameter(const char* parameter) {
    std::wstring wide;
    // Each byte becomes the code unit of the same value, and the result stops at kTextUnits-1
    // units.
    for (size_t i = 0; parameter[i] && i < kTextUnits - 1; ++i) wide += (wchar_t)(unsigned char)parameter[i];
    return wide;
}

// Registered by higher folders; core includes none of them.
void (*errorDisplayHook)() = nullptr;
void (*exitCleanupHook)() = nullptr;

}  // namespace

void setErrorDisplayHook(void (*hook)()) { errorDisplayHook = hook; }

void setExitCleanupHook(void (*hook)()) { exitCleanupHook = hook; }

void showError(const wchar_t* text) {
    // A thread that fails while another ends the process (a Cancel stopped its work) shows nothing.
    leaveIfAnotherThreadEnds();
    if (errorDisplayHook) errorDisplayHook();
    std::wstring shown = text;
    // NativeLog::path() is null when no log exists, and then no log line is appended.
    if (const wchar_t* log = NativeLog::path()) shown += L"\n\nLog: " + longFormOf(log);
    if (launchState().messageBoxesOn) {
        std::vector<wchar_t> caption(kTextUnits);
        getMessageText(MessageId::ErrorCaption, caption.data(), caption.size());
        // The box is owned by launchState().ownerWindow, so it stays in front of the launcher's
        // own window when one is set; its caption is the ErrorCaption message.
        MessageBoxW(launchState().ownerWindow, shown.c_str(), caption.data(), MB_ICONERROR | MB_OK);
    } else {
        writeToConsoleOrStderr(shown);
    }
}

void showErrorMessage(int32_t id, const wchar_t* parameter) {
    showError(messageWithParameter(id, parameter).c_str());
}

void showErrorMessageA(int32_t id, const char* parameter) {
    // A null parameter is not widened, so any {0} stays in the shown text.
    if (!parameter) return showErrorMessage(id, nullptr);
    showErrorMessage(id, widenParameter(parameter).c_str());
}

void exitLauncher(int code) {
    // The C runtime's exit handlers (the log removal among them) do not run.
    endProcess(code, exitCleanupHook);
}

void endLauncher(int code) {
    // The log is removed as the C runtime's exit handler would remove it, had it run.
    endProcess(code, NativeLog::removeAtExit);
}

void fatalText(const wchar_t* text) {
    // Every fatal function shows its error first and only then leaves through exitLauncher with
    // code 1.
    showError(text);
    exitLauncher(1);
}

void fatalMessage(int32_t id) {
    std::vector<wchar_t> buffer(kTextUnits);
    // Unlike showErrorMessage, this uses getMessage without the configuration fallback, so a
    // missing message shows an empty text.
    getMessage(id, buffer.data(), buffer.size());
    showError(buffer.data());
    exitLauncher(1);
}

void fatalMessageWithText(int32_t id, const wchar_t* parameter) {
    showErrorMessage(id, parameter);
    exitLauncher(1);
}

void fatalMessageWithTextA(int32_t id, const char* parameter) {
    showErrorMessageA(id, parameter);
    exitLauncher(1);
}

void writeConsoleText(const char* text) {
    // Once attachConsole has run, the bytes go straight to the standard output handle with
    // WriteFile, past the C runtime's stdout buffer. Otherwise printf writes them and stdout is
    // flushed right away.
    if (launchState().consoleAttached) {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD written = 0;
        WriteFile(out, text, (DWORD)strlen(text), &written, nullptr);
        FlushFileBuffers(out);
        return;
    }
    printf("%s", text);
    fflush(stdout);
}
