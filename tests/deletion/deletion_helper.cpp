// Holds what a delayed deletion has to wait for, until the test lets go:
//   deletion_helper semaphore NAME READY_EVENT RELEASE_EVENT
//   deletion_helper refusing_semaphore NAME READY_EVENT RELEASE_EVENT  (granting this user no right)
//   deletion_helper lock PATH READY_EVENT RELEASE_EVENT     (open without delete sharing)
// Sets READY_EVENT once it holds the object, and ends when RELEASE_EVENT is set.
#include <windows.h>

#include "command_line.h"
#include "owned_handles.h"
#include "refusing_semaphore.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments);
    if (arguments.size() != 5) return 2;
    const std::wstring& what = arguments[1];
    OwnedHandle held;
    if (what == L"semaphore") held.reset(CreateSemaphoreW(nullptr, 1, 1, arguments[2].c_str()));
    else if (what == L"refusing_semaphore") held = createRefusingSemaphore(arguments[2].c_str());
    else
        held.reset(CreateFileW(arguments[2].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held) return 3;
    OwnedHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments[3].c_str()));
    OwnedHandle release(OpenEventW(SYNCHRONIZE, FALSE, arguments[4].c_str()));
    if (!ready || !release) return 4;
    SetEvent(ready.get());
    WaitForSingleObject(release.get(), INFINITE);
    return 0;
}
