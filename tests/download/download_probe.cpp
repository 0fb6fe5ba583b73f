// Runs the runtime download as the start-up work runs it, without a window, in the current
// directory: "waits RETRY LENGTH" sets the waits in milliseconds, "download ADDRESS" downloads. It
// carries a block like a setup file, for the messages; failures go to standard error.
#include <windows.h>

#include <string>

#include "error_exit.h"
#include "launch_state.h"
#include "probe_support.h"
#include "runtime_download.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ArgumentList arguments = probeArguments();
    launchState().messageBoxesOn = false;
    auto next = [&](size_t& i) { return i + 1 < arguments.size() ? arguments[++i] : std::wstring(); };
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& step = arguments[i];
        if (step == L"waits") {
            downloadWaits().afterFailedAttemptMillis = (DWORD)_wtoi(next(i).c_str());
            downloadWaits().beforeLengthQueryMillis = (DWORD)_wtoi(next(i).c_str());
        } else if (step == L"download") {
            downloadRuntime(nullptr, next(i).c_str());
        }
    }
    return 0;
}
