#include "preparation_dialog.h"

#include <commctrl.h>

#include "appended_block.h"
#include "dialog_controls.h"
#include "error_exit.h"
#include "launch_state.h"
#include "message_ids.h"
#include "native_log.h"
#include "owned_handles.h"
#include "runtime_dialog.h"
#include "start_markers.h"
#include "startup_progress.h"
#include "startup_work.h"

namespace {

// Sent by the dialog's worker and the watcher: other threads never end the dialog or the process.
constexpr UINT kWorkFinished = WM_APP + 1;
constexpr UINT kStartupTimedOut = WM_APP + 2;

DWORD WINAPI preparationWork(void* parameter) {
    HWND dialog = (HWND)parameter;
    // In wrapper mode the dialog was opened only for the runtime question.
    if (launchState().wrapperMode) askForRuntime(dialog);
    else runStartupWork(dialog);
    endPreparationDialog(dialog);
    return 0;
}

void initPreparationDialog(HWND dialog) {
    centerWindow(dialog);
    launchState().ownerWindow = dialog;
    SendDlgItemMessageW(dialog, kProgressBarControl, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    setMessageText(dialog, kMainTextControl, MessageId::Preparing);
    setMessageText(dialog, 0, MessageId::ProductCaption);
    setMessageText(dialog, IDCANCEL, MessageId::CancelButton);
    OwnedHandle worker(CreateThread(nullptr, 0, preparationWork, dialog, 0, nullptr));
    if (!worker) {
        NativeLog::error(L"Could not start the preparation thread (%d)", (int)GetLastError());
        exitLauncher(1);
    }
}

INT_PTR CALLBACK preparationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        initPreparationDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            NativeLog::log(L"Canceled installer");
            setStartMarkers(false, true, true);
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case kWorkFinished:
        // A dialog opened only for the runtime question is gone: later error boxes have no owner.
        launchState().ownerWindow = nullptr;
        EndDialog(dialog, 0);
        return TRUE;
    case kStartupTimedOut:
        fatalMessage(MessageId::JvmStartFailedUseManual);
    default:
        return FALSE;
    }
}

}  // namespace

void registerDialogClass(HINSTANCE instance) {
    WNDCLASSW dialogClass{};
    dialogClass.style = CS_DBLCLKS | CS_SAVEBITS | CS_BYTEALIGNWINDOW;
    dialogClass.lpfnWndProc = DefDlgProcW;
    dialogClass.cbWndExtra = DLGWINDOWEXTRA;
    dialogClass.hInstance = instance;
    dialogClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kProgramIcon));
    dialogClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    dialogClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    dialogClass.lpszClassName = L"MyDialogClass";
    if (!RegisterClassW(&dialogClass)) NativeLog::error(L"Could not register the dialog class (%d)", (int)GetLastError());
}

int showPreparationDialog(HINSTANCE instance) {
    const INT_PTR result =
        DialogBoxParamW(instance, MAKEINTRESOURCEW(kPreparationDialog), nullptr, preparationDialogProc, 0);
    if (result == IDOK || result == IDCANCEL) {
        // Ends at once: the start-up thread may still be at work, and the C runtime's teardown must
        // not run beside it.
        exitLauncher(0);
    }
    if (result == -1) {
        NativeLog::error(L"Could not show the preparation dialog (%d)", (int)GetLastError());
        if (launchState().wrapperMode) askForRuntime(nullptr);
        else runStartupWork(nullptr);
    }
    return 0;
}

void endPreparationDialog(HWND dialog) { PostMessageW(dialog, kWorkFinished, 0, 0); }

void reportStartupTimeout(HWND progressWindow) {
    DWORD owner = 0;
    GetWindowThreadProcessId(progressWindow, &owner);
    if (owner == GetCurrentProcessId()) {
        PostMessageW(progressWindow, kStartupTimedOut, 0, 0);
        return;
    }
    // An outside wrapper's window: no thread of this process is free to end it but the caller's.
    fatalMessage(MessageId::JvmStartFailedUseManual);
}
