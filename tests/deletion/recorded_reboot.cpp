// Linked into the test build of the launcher: a reboot request is recorded instead of made, and the
// deletion passes come from the environment, so a locked file costs a test milliseconds, not 30 s.
//   TVK_TEST_REBOOT_RECORD    file that each reboot request appends "reboot requested" to
//   TVK_TEST_REBOOT_ACCEPTED  "0": the request fails (the default: it succeeds)
//   TVK_TEST_DELETION_PASSES  "count,milliseconds"
#include <windows.h>

#include <cstdlib>
#include <string>

#include "delayed_deletion.h"
#include "owned_handles.h"
#include "reboot_request.h"

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t value[MAX_PATH] = L"";
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? value : L"";
}

bool recordRebootRequest() {
    OwnedHandle record(CreateFileW(variable(L"TVK_TEST_REBOOT_RECORD").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (record) {
        static const char line[] = "reboot requested\n";
        DWORD written = 0;
        WriteFile(record.get(), line, sizeof line - 1, &written, nullptr);
    }
    return variable(L"TVK_TEST_REBOOT_ACCEPTED") != L"0";
}

// Runs before the entry.
const bool installed = [] {
    setRebootRequestForTesting(recordRebootRequest);
    const std::wstring passes = variable(L"TVK_TEST_DELETION_PASSES");
    const size_t comma = passes.find(L',');
    if (comma != std::wstring::npos)
        setDeletionPassesForTesting({_wtoi(passes.c_str()), (DWORD)_wtoi(passes.c_str() + comma + 1)});
    return true;
}();

}  // namespace
