#include "runtime_dialog.h"

#include <vector>

#include "appended_block.h"
#include "config_ids.h"
#include "error_exit.h"
#include "launch_state.h"
#include "native_log.h"
#include "runtime_download.h"
#include "startup_work.h"

namespace {

// Not built yet: the question ends as a quiet start without a runtime does.
int showRuntimeDialog(HWND progressWindow, bool downloadable) {
    (void)progressWindow;
    (void)downloadable;
    endWithoutRuntime();
}

}  // namespace

void askForRuntime(HWND progressWindow) {
    const LaunchState& state = launchState();
    std::vector<wchar_t> address(kTextUnits);
    getConfigWideString(ConfigId::RuntimeDownloadAddress, address.data(), address.size());
    const bool downloadable = address[0] != L'\0';
    NativeLog::log(L"Download location: %s", address.data());

    bool download = getConfigInt(ConfigId::DownloadRuntimeWithoutAsking) != 0 && !state.manualRuntime;
    if (!download) download = showRuntimeDialog(progressWindow, downloadable) == kRuntimeDownloadButton;
    if (download) {
        enterLauncherTempDir();
        NativeLog::log(L"Downloading JRE");
        downloadRuntime(progressWindow, address.data());
        NativeLog::log(L"Done");
        markIncludedRuntime();
    }
    // In wrapper mode without an outside wrapper the dialog was opened only for this question.
    if (progressWindow && state.wrapperMode && !state.outsideWrapper) EndDialog(progressWindow, 0);
}
