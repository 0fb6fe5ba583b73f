#include "runtime_download.h"

#include <wininet.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "appended_block.h"
#include "dialog_controls.h"
#include "download_progress.h"
#include "error_exit.h"
#include "message_ids.h"
#include "native_log.h"
#include "owned_handles.h"
#include "process_environment.h"
#include "resolve_path.h"
#include "startup_progress.h"

namespace {

constexpr const char* kArchiveName = "jre.tar.gz";
constexpr const wchar_t* kAgentName = L"tarvelink download agent";
constexpr DWORD kOpenUrlFlags = INTERNET_FLAG_PASSIVE | INTERNET_FLAG_NO_CACHE_WRITE;  // 0x0C000000
constexpr int kAttempts = 3;
constexpr int kLengthQueries = 20;
constexpr DWORD kReadBytes = 16384;
constexpr DWORD kProgressEveryMillis = 500;
constexpr int kPercentScale = 100;

using InternetOpenUrlWFn = HINTERNET(WINAPI*)(HINTERNET, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD_PTR);
using InternetOpenWFn = HINTERNET(WINAPI*)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
using HttpQueryInfoWFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);
using InternetAttemptConnectFn = DWORD(WINAPI*)(DWORD);
using InternetCloseHandleFn = BOOL(WINAPI*)(HINTERNET);
using InternetReadFileFn = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);

struct Wininet {
    bool loaded = false;
    InternetOpenUrlWFn openUrl = nullptr;
    InternetOpenWFn open = nullptr;
    HttpQueryInfoWFn queryInfo = nullptr;
    InternetAttemptConnectFn attemptConnect = nullptr;
    InternetCloseHandleFn closeHandle = nullptr;
    InternetReadFileFn readFile = nullptr;

    bool complete() const { return openUrl && open && queryInfo && attemptConnect && closeHandle && readFile; }
};

// Bound at first use and kept with its library for the process.
const Wininet& wininet() {
    static const Wininet bound = [] {
        Wininet functions;
        HMODULE library = loadSystemLibrary(L"wininet.dll");
        if (!library) return functions;
        functions.loaded = true;
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(GetProcAddress(library, name)));
        };
        bind(functions.openUrl, "InternetOpenUrlW");
        bind(functions.open, "InternetOpenW");
        bind(functions.queryInfo, "HttpQueryInfoW");
        bind(functions.attemptConnect, "InternetAttemptConnect");
        bind(functions.closeHandle, "InternetCloseHandle");
        bind(functions.readFile, "InternetReadFile");
        return functions;
    }();
    return bound;
}

struct InternetHandleKind : NullMeansNone<HINTERNET> {
    static bool release(HINTERNET handle) { return wininet().closeHandle(handle); }
};
using OwnedInternet = Owned<InternetHandleKind>;

int lastError() { return (int)GetLastError(); }

// The progress window's controls belong to the dialog's thread: every change is sent to it.
void showStatusText(HWND window, bool shown) {
    ShowWindow(GetDlgItem(window, kStatusTextControl), shown ? SW_SHOW : SW_HIDE);
}

struct BarRange {
    int low = 0;
    int high = 0;
};

BarRange barRange(HWND window) {
    return {(int)SendDlgItemMessageW(window, kProgressBarControl, PBM_GETRANGE, TRUE, 0),
            (int)SendDlgItemMessageW(window, kProgressBarControl, PBM_GETRANGE, FALSE, 0)};
}

void setBarRange(HWND window, BarRange range) {
    SendDlgItemMessageW(window, kProgressBarControl, PBM_SETRANGE32, (WPARAM)range.low, (LPARAM)range.high);
}

void showProgress(HWND window, uint64_t received, uint64_t total, DWORD elapsedMillis) {
    const DownloadFigures figures = downloadFigures(received, total, elapsedMillis);
    const std::wstring text = downloadProgressText(messageString(MessageId::DownloadProgress).c_str(), figures);
    SendDlgItemMessageW(window, kStatusTextControl, WM_SETTEXT, 0, (LPARAM)text.c_str());
    SendDlgItemMessageW(window, kProgressBarControl, PBM_SETPOS, (WPARAM)(int)(float)figures.percent, 0);
}

OwnedInternet openAddress(HINTERNET session, const wchar_t* address) {
    return OwnedInternet(wininet().openUrl(session, address, nullptr, 0, kOpenUrlFlags, 0));
}

bool queryNumber(HINTERNET request, DWORD query, DWORD& number) {
    DWORD size = sizeof number;
    return wininet().queryInfo(request, query | HTTP_QUERY_FLAG_NUMBER, &number, &size, nullptr);
}

// The announced length as text, read in 64 bits: a 32-bit number cannot hold 4 GiB or more (the query
// fails, or the length wraps and a short transfer passes for a whole one). A value that is not a plain
// decimal number fails like a missing header.
bool queryContentLength(HINTERNET request, uint64_t& length) {
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!wininet().queryInfo(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return false;
    const std::optional<uint64_t> parsed = parseContentLength(text);
    if (!parsed) {
        SetLastError(ERROR_HTTP_INVALID_HEADER);
        return false;
    }
    length = *parsed;
    return true;
}

// The partly written archive goes: a failed attempt leaves no file that could pass for a runtime.
void discardArchive(OwnedStdioFile& file, const char* archive) {
    file.close();
    if (!DeleteFileA(archive))
        NativeLog::error(L"deleting the destination file %S failed with error code %d", archive, lastError());
}

// Reads the announced length into the open file. A read that succeeds with nothing before that
// length means the server closed the connection early; the transfer could never end otherwise.
bool transfer(HWND progressWindow, HINTERNET request, uint64_t length, FILE* file, const char* archive) {
    std::vector<char> buffer(kReadBytes);
    const DWORD start = GetTickCount();
    DWORD shown = start;
    uint64_t received = 0;
    while (received < length) {
        const DWORD wanted = (DWORD)std::min<uint64_t>(kReadBytes, length - received);
        DWORD got = 0;
        if (!wininet().readFile(request, buffer.data(), wanted, &got)) {
            NativeLog::error(L"InternetReadFile failed with error code %d", lastError());
            return false;
        }
        if (got == 0) {
            NativeLog::error(L"the connection ended after %I64u of %I64u bytes", received, length);
            return false;
        }
        if (fwrite(buffer.data(), 1, got, file) != got) {
            NativeLog::error(L"writing the destination file %S failed with error code %d", archive, lastError());
            return false;
        }
        received += got;
        const DWORD now = GetTickCount();
        if (progressWindow && now - shown >= kProgressEveryMillis) {
            showProgress(progressWindow, received, length, now - start);
            shown = now;
        }
    }
    return true;
}

bool attemptDownload(HWND progressWindow, const wchar_t* address, const char* archive) {
    const Wininet& net = wininet();
    if (progressWindow) setMessageText(progressWindow, kStatusTextControl, MessageId::InitializingConnection);
    if (DWORD result = net.attemptConnect(0); result != ERROR_SUCCESS)
        NativeLog::error(L"InternetAttemptConnect returned %d", (int)result);

    OwnedInternet session(net.open(kAgentName, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) {
        NativeLog::error(L"InternetOpen failed with error code %d", lastError());
        return false;
    }
    OwnedInternet request = openAddress(session.get(), address);
    if (!request) {
        NativeLog::error(L"InternetOpenUrl failed with error code %d", lastError());
        return false;
    }
    uint64_t length = 0;
    for (int failed = 1; !queryContentLength(request.get(), length); ++failed) {
        NativeLog::error(L"HttpQueryInfo (try %d) failed with error code %d", failed, lastError());
        if (failed == kLengthQueries) {
            NativeLog::error(L"Giving up");
            return false;
        }
        Sleep(downloadWaits().beforeLengthQueryMillis);
        request.close();
        request = openAddress(session.get(), address);
        if (!request) {
            NativeLog::error(L"InternetOpenUrl 2 failed with error code %d", lastError());
            return false;
        }
    }
    // An error page is not a runtime archive.
    DWORD status = 0;
    if (queryNumber(request.get(), HTTP_QUERY_STATUS_CODE, status) && (status < 200 || status > 299)) {
        NativeLog::error(L"the server answered with HTTP status %u", (unsigned)status);
        return false;
    }

    // Nothing announced is nothing to unpack: the next attempt may get the archive.
    if (length == 0) {
        NativeLog::error(L"the server announced no data");
        return false;
    }

    NativeLog::log(L"file size: %I64u, handle %p", length, request.get());
    OwnedStdioFile file(fopen(archive, "wb"));
    if (!file) {
        NativeLog::error(L"opening the destination file %S failed with error code %d", archive, lastError());
        return false;
    }
    if (!transfer(progressWindow, request.get(), length, file.get(), archive)) {
        discardArchive(file, archive);
        return false;
    }
    // Data the C runtime still buffered is written only now.
    if (!file.close()) {
        NativeLog::error(L"closing the destination file %S failed with error code %d", archive, lastError());
        discardArchive(file, archive);
        return false;
    }
    NativeLog::log(L"download successful");
    return true;
}

}  // namespace

std::optional<uint64_t> parseContentLength(const wchar_t* text) {
    if (!text || !*text) return std::nullopt;
    uint64_t value = 0;
    for (const wchar_t* at = text; *at; ++at) {
        if (*at < L'0' || *at > L'9') return std::nullopt;
        const uint64_t digit = (uint64_t)(*at - L'0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

DownloadWaits& downloadWaits() {
    static DownloadWaits waits;
    return waits;
}

void downloadRuntime(HWND progressWindow, const wchar_t* address) {
    // The bar shows the percentage over its whole width while the download lasts (the start-up
    // work's range would show it in its first quarter, or not at all when that range starts at 100);
    // the range comes back for the unpacking that follows.
    BarRange startupRange;
    if (progressWindow) {
        setMessageText(progressWindow, kMainTextControl, MessageId::Downloading);
        setMessageText(progressWindow, IDCANCEL, MessageId::CancelButton);
        showStatusText(progressWindow, true);
        startupRange = barRange(progressWindow);
        setBarRange(progressWindow, {0, kPercentScale});
    }
    const Wininet& net = wininet();
    if (!net.complete()) {
        NativeLog::error(net.loaded ? L"Could not load wininet functions" : L"Could not load wininet.dll");
        fatalMessage(MessageId::NoInternetLibrary);
    }
    // Resolved once: the file stays where the download started, whatever the current directory becomes.
    std::string archive = fullPathFromCurrentDirectory(kArchiveName);
    if (archive.empty()) archive = kArchiveName;
    for (int attempt = 1; !attemptDownload(progressWindow, address, archive.c_str()); ++attempt) {
        Sleep(downloadWaits().afterFailedAttemptMillis);
        NativeLog::error(L"Retry JRE download");
        if (attempt == kAttempts) fatalMessage(MessageId::DownloadFailed);
    }
    if (progressWindow) {
        showStatusText(progressWindow, false);
        setBarRange(progressWindow, startupRange);
    }
}
