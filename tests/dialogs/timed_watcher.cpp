// Linked into the test build of the launcher: the watcher's passes come from the environment, so a
// start whose Java program shows no window reaches the time-out in a second, not in four minutes.
//   TVK_TEST_WATCHER_PASSES  "count,milliseconds"
#include <windows.h>

#include <cstdlib>

#include "startup_progress.h"

namespace {

// Runs before the entry.
const bool installed = [] {
    wchar_t passes[64] = L"";
    const DWORD n = GetEnvironmentVariableW(L"TVK_TEST_WATCHER_PASSES", passes, 64);
    const wchar_t* comma = n > 0 && n < 64 ? wcschr(passes, L',') : nullptr;
    if (comma) setWatcherPassesForTesting({_wtoi(passes), (DWORD)_wtoi(comma + 1)});
    return true;
}();

}  // namespace
