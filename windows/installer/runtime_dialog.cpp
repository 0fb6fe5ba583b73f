/*
 * Asks the user for a Java runtime when none was found, and acts on the answer. askForRuntime
 * chooses between a download without asking and the dialog. On WM_INITDIALOG, runtimeDialogProc
 * builds the text with runtimeDialogText. Locate ends the dialog only after locateRuntime has
 * loaded a chosen java.exe, and Cancel ends the process. A Download answer downloads the archive
 * and then marks it as the included runtime.
 */
#include "runtime_dialog.h"

#include <commdlg.h>

#include <vector>

#include "ansi_path.h"
#include "appended_block.h"
#include "config_ids.h"
#include "dialog_controls.h"
#include "entry_modes.h"
#include "error_exit.h"
#include "jvm_cache.h"
#include "launch_state.h"
#include "load_dll.h"
#include "message_ids.h"
#include "native_log.h"
#include "process_environment.h"
#include "runtime_download.h"
#include "start_markers.h"
#include "startup_work.h"

namespace {

std::string configText(int32_t id) {
    std::vector<char> text(kTextUnits);
    getConfigString(id, text.data(), text.size());
    return text.data();
}

void initRuntimeDialog(HWND dialog, bool downloadable) {
    const std::string minimum = configText(ConfigId::MinJavaVersion);
    const std::string maximum = configText(ConfigId::MaxJavaVersion);
    centerWindow(dialog);
    setMessageText(dialog, 0, MessageId::ProductCaption);
    setMessageText(dialog, IDCANCEL, MessageId::CancelButton);
    setMessageText(dialog, kRuntimeLocateButton, MessageId::LocateButton);
    setMessageText(dialog, kRuntimeDownloadButton, MessageId::DownloadButton);
    // With no download address, the Download button is hidden.
    if (!downloadable) ShowWindow(GetDlgItem(dialog, kRuntimeDownloadButton), SW_HIDE);
    const std::wstring text = runtimeDialogText(
        messageString(downloadable ? MessageId::LocateOrDownloadRuntime : MessageId::LocateRuntime),
        messageString(MessageId::MinimumVersionLabel), minimum, messageString(MessageId::MaximumVersionLabel), maximum);
    SetDlgItemTextW(dialog, kMainTextControl, text.c_str());
}

INT_PTR CALLBACK runtimeDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        initRuntimeDialog(dialog, lParam != 0);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const int command = LOWORD(wParam);
    if (command == kRuntimeLocateButton) {
        // A cancelled picker, or a runtime that fails to load, keeps the dialog open for another
        // choice.
        if (locateRuntime(dialog)) EndDialog(dialog, kRuntimeLocateButton);
    } else if (command == IDCANCEL) {
        setStartMarkers(false, true, true);
        exitLauncher(1);
    } else {
        // Any other command, the Download button included, ends the dialog with its id as the
        // answer.
        EndDialog(dialog, command);
    }
    return TRUE;
}

// The dialog's answer: the button that ended it. An outside wrapper's window that is gone owns
// nothing. A dialog that cannot be shown (no display) is no answer: the start ends as a quiet one
// without a runtime does.
INT_PTR showRuntimeDialog(HWND progressWindow, bool downloadable) {
    // A wrapper window that has already closed cannot own the dialog, so the dialog gets no owner.
    HWND owner = progressWindow && IsWindow(progressWindow) ? progressWindow : nullptr;
    initCommonControls();  // the first window of a quiet start may be this one
    const INT_PTR answer = DialogBoxParamW(launchState().instance, MAKEINTRESOURCEW(kRuntimeDialog), owner,
                                           runtimeDialogProc, (LPARAM)downloadable);
    // DialogBoxParamW gives -1 when the dialog cannot be created; both -1 and 0 end the start
    // without a runtime.
    if (answer <= 0) endWithoutRuntime();
    return answer;
}

using GetOpenFileNameFn = BOOL(WINAPI*)(OPENFILENAMEA*);

// Bound once and kept for the process.
GetOpenFileNameFn openFileDialog() {
    // A static local is initialized once, so Comdlg32.dll is loaded at the first Locate. A missing
    // library or export leaves nullptr, and locateRuntime then returns false.
    static const GetOpenFileNameFn function = [] {
        HMODULE library = loadSystemLibrary(L"Comdlg32.dll");
        return library ? (GetOpenFileNameFn)(void*)GetProcAddress(library, "GetOpenFileNameA") : nullptr;
    }();
    return function;
}

}  // namespace

std::wstring runtimeDialogText(const std::wstring& message, const std::wstring& minimumLabel,
                               const std::string& minimum, const std::wstring& maximumLabel,
                               const std::string& maximum) {
    // Read as a printf-style format with one argument, without ever being one: "%%" is a "%", the
    // first "%S" takes "64", and everything else (a translation may hold any "%") stays as it is.
    std::wstring text;
    bool bitnessPlaced = false;
    for (size_t at = 0; at < message.size();) {
        if (message.compare(at, 2, L"%%") == 0) {
            text += L'%';
            at += 2;
        } else if (!bitnessPlaced && message.compare(at, 2, L"%S") == 0) {
            text += L"64";
            bitnessPlaced = true;
            at += 2;
        } else {
            text += message[at++];
        }
    }
    if (!minimum.empty()) text += L" (" + minimumLabel + L" " + widenBytes(minimum);
    // A minimum "11" and maximum "17" give " (Min 11, Max 17)", with the labels as passed; a
    // maximum alone gives " (Max 17)".
    if (!maximum.empty()) text += (minimum.empty() ? L" (" : L", ") + maximumLabel + L" " + widenBytes(maximum);
    if (!minimum.empty() || !maximum.empty()) text += L")";
    return text;
}

bool locateRuntime(HWND dialog) {
    GetOpenFileNameFn open = openFileDialog();
    if (!open) return false;
    // The dialog reads lpstrFile as its initial file name, so the buffer starts zeroed.
    std::vector<char> file(kTextUnits, '\0');
    const std::string title = toAnsiPath(messageString(MessageId::ChooseJavaExe));
    // The filter is null-terminated pairs closed by an empty string; the literal's own terminator
    // supplies the last null.
    static const char filter[] = "Java EXE\0java.exe\0";
    OPENFILENAMEA dialogSettings{};
    dialogSettings.lStructSize = sizeof dialogSettings;
    dialogSettings.hwndOwner = dialog;
    dialogSettings.lpstrFilter = filter;
    dialogSettings.lpstrFile = file.data();
    dialogSettings.nMaxFile = (DWORD)file.size();
    dialogSettings.lpstrTitle = title.c_str();
    dialogSettings.Flags = OFN_FILEMUSTEXIST;
    if (!open(&dialogSettings)) return false;
    if (!LoadDLL(true, file.data(), true)) return false;
    registerLocatedJvm(file.data());
    return true;
}

void askForRuntime(HWND progressWindow) {
    const LaunchState& state = launchState();
    std::vector<wchar_t> address(kTextUnits);
    getConfigWideString(ConfigId::RuntimeDownloadAddress, address.data(), address.size());
    const bool downloadable = address[0] != L'\0';
    NativeLog::log(L"Download location: %s", address.data());

    bool download = getConfigInt(ConfigId::DownloadRuntimeWithoutAsking) != 0 && !state.manualRuntime;
    // A Locate answer leaves `download` false, since the located runtime is already loaded and
    // registered.
    if (!download) download = showRuntimeDialog(progressWindow, downloadable) == kRuntimeDownloadButton;
    if (download) {
        // The download resolves its archive path from the current directory when it starts, so
        // this call comes first.
        enterLauncherTempDir();
        NativeLog::log(L"Downloading JRE");
        downloadRuntime(progressWindow, address.data());
        NativeLog::log(L"Done");
        markIncludedRuntime();
    }
}
