#include "vista_task_dialog_natives.h"

#include <commctrl.h>

#include <vector>

#include "entry_modes.h"
#include "java_values.h"

namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Bound from the common controls in the process, once found (version 6 has it).
TaskDialogIndirectFunction taskDialogIndirect = nullptr;

bool bindTaskDialog() {
    if (taskDialogIndirect) return true;
    // A start quiet by its switches leaves the common controls unloaded until a window needs them;
    // this dialog is such a window (they load as the manifest asks, version 6).
    initCommonControls();
    HMODULE commonControls = GetModuleHandleW(L"Comctl32.dll");
    if (!commonControls) return false;
    taskDialogIndirect = reinterpret_cast<TaskDialogIndirectFunction>(
        reinterpret_cast<void*>(GetProcAddress(commonControls, "TaskDialogIndirect")));
    return taskDialogIndirect != nullptr;
}

// What the positioning callback keeps between its timer notifications.
struct OwnerPlacement {
    HWND owner;
    unsigned timerTicks;
};

// The first timer ticks may activate the dialog; later ones only keep it in its place in the Z order.
constexpr unsigned kActivatingTicks = 5;

HRESULT CALLBACK keepWithOwner(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
    if (notification == TDN_TIMER) {
        auto* placement = reinterpret_cast<OwnerPlacement*>(data);
        UINT flags = SWP_NOSIZE | SWP_NOMOVE;
        if (++placement->timerTicks > kActivatingTicks) flags |= SWP_NOACTIVATE;
        SetWindowPos(dialog, placement->owner, 0, 0, 0, 0, flags);
    }
    return S_OK;
}

}  // namespace

DWORD taskDialogFlags(jint flags, HWND owner) {
    DWORD all = static_cast<DWORD>(flags) | TDF_USE_HICON_MAIN | TDF_CALLBACK_TIMER;
    if (owner && !IsIconic(owner)) all |= TDF_POSITION_RELATIVE_TO_WINDOW;
    return all;
}

jint taskDialogResult(int button, BOOL verificationChecked) {
    const jint result = button >= kFirstTaskDialogButton ? button - (kFirstTaskDialogButton - 1) : kNoTaskDialogButton;
    return verificationChecked ? -result : result;
}

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaTaskDialog_show0(
    JNIEnv* env, jclass, jlong ownerWindow, jstring title, jstring instruction, jstring content, jint flags,
    jint icon, jint width, jstring verification, jobjectArray buttonLabels, jint defaultIndex) {
    if (!bindTaskDialog()) return 0;
    const HWND owner = reinterpret_cast<HWND>(static_cast<intptr_t>(ownerWindow));
    const JavaStringCopy titleText = copyJavaString(env, title);
    const JavaStringCopy instructionText = copyJavaString(env, instruction);
    const JavaStringCopy contentText = copyJavaString(env, content);
    const JavaStringCopy verificationText = copyJavaString(env, verification);

    // A null label array gives a dialog without custom buttons; a null label an empty one.
    const jsize buttonCount = buttonLabels ? env->GetArrayLength(buttonLabels) : 0;
    std::vector<JavaStringCopy> labels;
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (jsize i = 0; i < buttonCount; ++i) {
        auto label = static_cast<jstring>(env->GetObjectArrayElement(buttonLabels, i));
        labels.push_back(copyJavaString(env, label));
        if (label) env->DeleteLocalRef(label);
        buttons.push_back(TASKDIALOG_BUTTON{kFirstTaskDialogButton + i, labels.back() ? labels.back().get() : L""});
    }

    OwnerPlacement placement{owner, 0};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = taskDialogFlags(flags, owner);
    config.pszWindowTitle = titleText.get();
    config.hMainIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(icon & 0xFFFF));
    config.pszMainInstruction = instructionText.get();
    config.pszContent = contentText.get();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.empty() ? nullptr : buttons.data();
    config.nDefaultButton = kFirstTaskDialogButton + defaultIndex;
    config.pszVerificationText = verificationText.get();
    config.cxWidth = static_cast<UINT>(width);
    if (owner) {
        config.pfCallback = keepWithOwner;
        config.lpCallbackData = reinterpret_cast<LONG_PTR>(&placement);
    }
    int button = 0;
    BOOL verificationChecked = FALSE;
    // An error of the dialog itself leaves no button chosen.
    taskDialogIndirect(&config, &button, nullptr, &verificationChecked);
    return taskDialogResult(button, verificationChecked);
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaTaskDialog_init0(JNIEnv*, jclass) {}

}  // extern "C"
