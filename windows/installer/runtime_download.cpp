#include "runtime_download.h"

#include <wininet.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "appended_block.h"
#include "config_ids.h"
#include "dialog_controls.h"
#include "download_progress.h"
#include "error_exit.h"
#include "message_ids.h"
#include "native_log.h"
#include "owned_handles.h"
#include "process_environment.h"
#include "resolve_path.h"
#include "startup_progress.h"
#include "system_sha256.h"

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
        bindExport(library, "InternetOpenUrlW", functions.openUrl);
        bindExport(library, "InternetOpenW", functions.open);
        bindExport(library, "HttpQueryInfoW", functions.queryInfo);
        bindExport(library, "InternetAttemptConnect", functions.attemptConnect);
        bindExport(library, "InternetCloseHandle", functions.closeHandle);
        bindExport(library, "InternetReadFile", functions.readFile);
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

// The figures count the whole archive, the bytes kept from an earlier attempt included; the rate
// only what this attempt received in its time.
void showProgress(HWND window, uint64_t received, uint64_t total, uint64_t receivedNow, DWORD elapsedMillis) {
    DownloadFigures figures = downloadFigures(received, total, elapsedMillis);
    figures.kilobytesPerSecond = downloadFigures(receivedNow, total, elapsedMillis).kilobytesPerSecond;
    const std::wstring text = downloadProgressText(messageString(MessageId::DownloadProgress).c_str(), figures);
    SendDlgItemMessageW(window, kStatusTextControl, WM_SETTEXT, 0, (LPARAM)text.c_str());
    SendDlgItemMessageW(window, kProgressBarControl, PBM_SETPOS, (WPARAM)(int)(float)figures.percent, 0);
}

// The request for the archive from `from` on: the whole archive, or its rest from that byte.
OwnedInternet openAddress(HINTERNET session, const wchar_t* address, uint64_t from) {
    const std::wstring range = from == 0 ? std::wstring() : formatWide(L"Range: bytes=%I64u-\r\n", from);
    return OwnedInternet(wininet().openUrl(session, address, range.empty() ? nullptr : range.c_str(),
                                           (DWORD)range.size(), kOpenUrlFlags, 0));
}

bool queryNumber(HINTERNET request, DWORD query, DWORD& number) {
    DWORD size = sizeof number;
    return wininet().queryInfo(request, query | HTTP_QUERY_FLAG_NUMBER, &number, &size, nullptr);
}

// A header's text; empty when the answer has none.
std::wstring queryText(HINTERNET request, DWORD query) {
    wchar_t text[128] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    if (!wininet().queryInfo(request, query, text, &size, nullptr)) return {};
    return text;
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

// An answer of the server: the open request, the length it announced and its status.
struct Answer {
    OwnedInternet request;
    uint64_t length = 0;
    DWORD status = 0;
};

// Opens the address (its rest from byte `from`) until the server announces a length; the address is
// asked again after each answer without one, up to the limit.
bool openAnswer(HINTERNET session, const wchar_t* address, uint64_t from, Answer& answer) {
    answer.request = openAddress(session, address, from);
    if (!answer.request) {
        NativeLog::error(L"InternetOpenUrl failed with error code %d", lastError());
        return false;
    }
    for (int failed = 1; !queryContentLength(answer.request.get(), answer.length); ++failed) {
        NativeLog::error(L"HttpQueryInfo (try %d) failed with error code %d", failed, lastError());
        if (failed == kLengthQueries) {
            NativeLog::error(L"Giving up");
            return false;
        }
        Sleep(downloadWaits().beforeLengthQueryMillis);
        answer.request.close();
        answer.request = openAddress(session, address, from);
        if (!answer.request) {
            NativeLog::error(L"InternetOpenUrl 2 failed with error code %d", lastError());
            return false;
        }
    }
    if (!queryNumber(answer.request.get(), HTTP_QUERY_STATUS_CODE, answer.status)) answer.status = 0;
    return true;
}

// Whether a partial answer goes on exactly where the kept bytes end and runs to the end of the same
// archive.
bool continuesAt(const Answer& answer, uint64_t from, uint64_t total) {
    if (answer.status != HTTP_STATUS_PARTIAL_CONTENT) return false;
    const std::optional<ContentRange> range =
        parseContentRange(queryText(answer.request.get(), HTTP_QUERY_CONTENT_RANGE).c_str());
    return range && range->first == from && range->last + 1 == total && range->total == total &&
           answer.length == total - from;
}

bool acceptsByteRanges(HINTERNET request) {
    return _wcsicmp(queryText(request, HTTP_QUERY_ACCEPT_RANGES).c_str(), L"bytes") == 0;
}

// What one attempt leaves to the next: the archive's first bytes on disk and, when the archive is
// checked, the hash that ran over exactly those bytes.
struct KeptArchive {
    std::string path;
    uint64_t bytes = 0;      // in the file, every one of them hashed
    uint64_t total = 0;      // the whole archive's length, as the server first announced it
    bool resumable = false;  // the server announced byte ranges
    bool written = false;    // the file at `path` is this download's
    std::optional<Sha256Digest> expected;  // none: the archive is not checked
    SystemSha256 sha;
};

// Nothing is kept: the partly written archive goes (a failed attempt leaves no file that could pass
// for a runtime) and the next attempt asks for the whole archive again.
void startOver(KeptArchive& kept) {
    if (kept.written && !DeleteFileA(kept.path.c_str()))
        NativeLog::error(L"deleting the destination file %S failed with error code %d", kept.path.c_str(), lastError());
    kept.written = false;
    kept.bytes = 0;
    kept.resumable = false;
    kept.sha.hash.close();
}

enum class TransferEnd { Complete, Broken, Failed };

// Reads the rest of the announced length into the open file, adding each piece to the kept count and
// the hash once it is written. A read that succeeds with nothing before the end means the server
// closed the connection early; the transfer could never end otherwise.
TransferEnd transfer(HWND progressWindow, HINTERNET request, FILE* file, KeptArchive& kept) {
    std::vector<char> buffer(kReadBytes);
    const DWORD start = GetTickCount();
    const uint64_t startBytes = kept.bytes;
    DWORD shown = start;
    while (kept.bytes < kept.total) {
        const DWORD wanted = (DWORD)std::min<uint64_t>(kReadBytes, kept.total - kept.bytes);
        DWORD got = 0;
        if (!wininet().readFile(request, buffer.data(), wanted, &got)) {
            NativeLog::error(L"InternetReadFile failed with error code %d", lastError());
            return TransferEnd::Broken;
        }
        if (got == 0) {
            NativeLog::error(L"the connection ended after %I64u of %I64u bytes", kept.bytes, kept.total);
            return TransferEnd::Broken;
        }
        if (fwrite(buffer.data(), 1, got, file) != got) {
            NativeLog::error(L"writing the destination file %S failed with error code %d", kept.path.c_str(),
                             lastError());
            return TransferEnd::Failed;
        }
        if (kept.expected && !addToSystemSha256(kept.sha, buffer.data(), got)) return TransferEnd::Failed;
        kept.bytes += got;
        const DWORD now = GetTickCount();
        if (progressWindow && now - shown >= kProgressEveryMillis) {
            showProgress(progressWindow, kept.bytes, kept.total, kept.bytes - startBytes, now - start);
            shown = now;
        }
    }
    return TransferEnd::Complete;
}

// The whole archive is the one the setup file names, or it goes.
bool matchesExpected(KeptArchive& kept) {
    if (!kept.expected) return true;
    const std::optional<Sha256Digest> actual = finishSystemSha256(kept.sha);
    if (!actual) return false;
    if (*actual != *kept.expected) {
        NativeLog::error(L"the downloaded runtime's SHA-256 is %S, the setup file expects %S",
                         sha256Text(*actual).c_str(), sha256Text(*kept.expected).c_str());
        return false;
    }
    NativeLog::log(L"the downloaded runtime's SHA-256 is the one the setup file expects: %S",
                   sha256Text(*actual).c_str());
    return true;
}

bool attemptDownload(HWND progressWindow, const wchar_t* address, KeptArchive& kept) {
    const Wininet& net = wininet();
    if (progressWindow) setMessageText(progressWindow, kStatusTextControl, MessageId::InitializingConnection);
    if (DWORD result = net.attemptConnect(0); result != ERROR_SUCCESS)
        NativeLog::error(L"InternetAttemptConnect returned %d", (int)result);

    OwnedInternet session(net.open(kAgentName, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) {
        NativeLog::error(L"InternetOpen failed with error code %d", lastError());
        return false;
    }
    const uint64_t from = kept.resumable ? kept.bytes : 0;
    if (from > 0) NativeLog::log(L"asking for the rest of the archive from byte %I64u of %I64u", from, kept.total);
    Answer answer;
    if (!openAnswer(session.get(), address, from, answer)) return false;
    bool resumed = from > 0 && continuesAt(answer, from, kept.total);
    if (from > 0 && !resumed) {
        // Only the announced rest of the same archive may follow the kept bytes; a whole archive is
        // taken from its start, anything else is asked for again without a range.
        NativeLog::log(L"the server did not send the rest from byte %I64u (HTTP status %u): starting over", from,
                       (unsigned)answer.status);
        startOver(kept);
        if (answer.status != HTTP_STATUS_OK) {
            answer.request.close();
            if (!openAnswer(session.get(), address, 0, answer)) return false;
        }
    }
    // An error page is not a runtime archive.
    if (answer.status != 0 && (answer.status < 200 || answer.status > 299)) {
        NativeLog::error(L"the server answered with HTTP status %u", (unsigned)answer.status);
        return false;
    }
    if (!resumed) {
        // Nothing announced is nothing to unpack: the next attempt may get the archive.
        if (answer.length == 0) {
            NativeLog::error(L"the server announced no data");
            return false;
        }
        kept.total = answer.length;
        kept.resumable = acceptsByteRanges(answer.request.get());
        if (kept.expected && !startSystemSha256(kept.sha)) return false;
    }

    NativeLog::log(L"file size: %I64u, handle %p", kept.total, answer.request.get());
    OwnedStdioFile file(fopen(kept.path.c_str(), resumed ? "ab" : "wb"));
    if (!file) {
        NativeLog::error(L"opening the destination file %S failed with error code %d", kept.path.c_str(), lastError());
        startOver(kept);
        return false;
    }
    kept.written = true;
    const TransferEnd end = transfer(progressWindow, answer.request.get(), file.get(), kept);
    // Data the C runtime still buffered is written only now.
    if (!file.close()) {
        NativeLog::error(L"closing the destination file %S failed with error code %d", kept.path.c_str(),
                         lastError());
        startOver(kept);
        return false;
    }
    if (end == TransferEnd::Broken && kept.resumable) {
        NativeLog::log(L"keeping %I64u of %I64u bytes for the next attempt", kept.bytes, kept.total);
        return false;
    }
    if (end != TransferEnd::Complete || !matchesExpected(kept)) {
        startOver(kept);
        return false;
    }
    NativeLog::log(L"download successful");
    return true;
}

// The digest the archive must have, read from the setup file, which the log tells when there is
// none. A digest that is there but is no SHA-256 cannot be met: nothing is downloaded.
std::optional<Sha256Digest> expectedDigest(const wchar_t* address) {
    const std::string text = dupConfigString(ConfigId::RuntimeDownloadSha256);
    if (text.empty()) {
        NativeLog::log(L"the downloaded runtime is not checked: the setup file gives no SHA-256 for it");
        if (_wcsnicmp(address, L"http://", 7) == 0)
            NativeLog::log(L"WARNING: the runtime comes over plain http:// unchecked: anyone on the way can replace it");
        return std::nullopt;
    }
    const std::optional<Sha256Digest> expected = parseSha256Text(text);
    if (!expected) {
        NativeLog::error(L"the setup file's SHA-256 of the runtime is not 64 hex digits: \"%S\"", text.c_str());
        fatalMessage(MessageId::DownloadFailed);
    }
    if (!systemSha256Available()) {
        NativeLog::error(L"the downloaded runtime cannot be checked without bcrypt.dll");
        fatalMessage(MessageId::DownloadFailed);
    }
    return expected;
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

std::optional<ContentRange> parseContentRange(const wchar_t* text) {
    if (!text || _wcsnicmp(text, L"bytes ", 6) != 0) return std::nullopt;
    std::wstring rest(text + 6);
    const size_t dash = rest.find(L'-'), slash = rest.find(L'/');
    if (dash == std::wstring::npos || slash == std::wstring::npos || slash < dash) return std::nullopt;
    const std::optional<uint64_t> first = parseContentLength(rest.substr(0, dash).c_str());
    const std::optional<uint64_t> last = parseContentLength(rest.substr(dash + 1, slash - dash - 1).c_str());
    const std::optional<uint64_t> total = parseContentLength(rest.substr(slash + 1).c_str());
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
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
    KeptArchive kept;
    kept.expected = expectedDigest(address);
    // Resolved once: the file stays where the download started, whatever the current directory becomes.
    kept.path = fullPathFromCurrentDirectory(kArchiveName);
    if (kept.path.empty()) kept.path = kArchiveName;
    for (int attempt = 1; !attemptDownload(progressWindow, address, kept); ++attempt) {
        Sleep(downloadWaits().afterFailedAttemptMillis);
        NativeLog::error(L"Retry JRE download");
        if (attempt == kAttempts) {
            kept.resumable = false;
            startOver(kept);
            fatalMessage(MessageId::DownloadFailed);
        }
    }
    if (progressWindow) {
        showStatusText(progressWindow, false);
        setBarRange(progressWindow, startupRange);
    }
}
