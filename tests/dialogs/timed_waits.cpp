// Linked into the test build of the launcher: the watcher's passes and the download's waits come from
// the environment, so a start whose Java program shows no window reaches the time-out in a second,
// not in four minutes, and a failing download ends without its pauses of a second.
//   TVK_TEST_WATCHER_PASSES  "count,milliseconds"
//   TVK_TEST_DOWNLOAD_WAITS  "after a failed attempt,before a length query" (milliseconds)
#include <windows.h>

#include <cstdlib>

#include "runtime_download.h"
#include "startup_progress.h"

namespace {

// The two numbers of "A,B" in the variable `name`; false when it is not set so.
bool numberPair(const wchar_t* name, int& first, int& second) {
    wchar_t value[64] = L"";
    const DWORD n = GetEnvironmentVariableW(name, value, 64);
    const wchar_t* comma = n > 0 && n < 64 ? wcschr(value, L',') : nullptr;
    if (!comma) return false;
    first = _wtoi(value);
    second = _wtoi(comma + 1);
    return true;
}

// Runs before the entry.
const bool installed = [] {
    int first = 0, second = 0;
    if (numberPair(L"TVK_TEST_WATCHER_PASSES", first, second)) setWatcherPassesForTesting({first, (DWORD)second});
    if (numberPair(L"TVK_TEST_DOWNLOAD_WAITS", first, second)) downloadWaits() = {(DWORD)first, (DWORD)second};
    return true;
}();

}  // namespace
