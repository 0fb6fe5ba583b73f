// Entry of the installer launcher: special first arguments, switches, and the three ways to start.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "appended_block.h"
#include "command_line.h"
#include "delayed_deletion.h"
#include "entry_modes.h"
#include "error_exit.h"
#include "launch_state.h"
#include "launcher_temp_dir.h"
#include "leftover_deletion.h"
#include "native_log.h"
#include "preparation_dialog.h"
#include "prepare_launch.h"
#include "process_environment.h"
#include "single_instance.h"
#include "splash_screen.h"
#include "startup_work.h"
#include "temp_base.h"

namespace {

// The unsigned decimal number at the start of `text`, read up to the first non-digit: blanks and a sign
// give 0. A number beyond the largest value gives the largest value.
uintptr_t leadingNumber(const char* text) {
    uintptr_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const unsigned digit = (unsigned)(*text - '0');
        value = value > (UINTPTR_MAX - digit) / 10 ? UINTPTR_MAX : value * 10 + digit;
    }
    return value;
}

// Switches are whole, case-sensitive arguments; everything else is left for the Java program.
void applySwitches(const ArgumentList& arguments) {
    LaunchState& state = launchState();
    bool consoleFromSwitch = false;
    for (const std::wstring& argument : arguments) {
        if (argument == L"-q") {
            state.quiet = true;
            state.messageBoxesOn = false;
        } else if (argument == L"-console") {
            consoleFromSwitch = attachConsole();
        } else if (argument == L"-splash") {
            state.splashRequested = true;
        } else if (argument == L"-nocheck") {
            state.integrityCheckOn = false;
        } else if (argument == L"-c") {
            state.quiet = true;
            state.messageBoxesOn = false;
            if (!consoleFromSwitch) attachConsoleOrExit();
        } else if (argument == L"-manual" || argument == L"/manual") {
            state.manualRuntime = true;
        }
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR argumentText, int) {
    LaunchState& state = launchState();
    state.installerLauncher = true;
    NativeLog::setFolderSource(nativeLogFolder);
    setErrorDisplayHook(closeSplashScreen);
    setLeftoverHandler(handOverLeftovers);
    const char* text = argumentText ? argumentText : "";
    if (argumentTextStartsWith(text, "__tvk_windel")) state.delayedDeletion = true;
    restrictDllDirectories();
    preloadSystemDlls();
    if (text[0] != 0 && strcmp(text, "__tvk_reboot") == 0) return rebootMachine();
    if (argumentTextStartsWith(text, "__tvk_msi")) {
        state.wrapperWindow = (HWND)leadingNumber(text + strlen("__tvk_msi"));
        NativeLog::log(L"msi wrapper %p", state.wrapperWindow);
        state.wrapperMode = true;
        state.outsideWrapper = true;
    }
    if (argumentTextStartsWith(text, "__tvk_lang_restart")) {
        NativeLog::log(L"language restart");
        state.languageRestart = true;
        state.quiet = true;
    }
    if (argumentTextStartsWith(text, "__tvk_extract_and_exit")) {
        NativeLog::log(L"extract and exit mode");
        state.extractAndExit = true;
    }

    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments);
    if (state.delayedDeletion && arguments.size() >= 3) return runDelayedDeletion(arguments[2].c_str());

    prepareLaunch(instance, arguments, true);
    state.integrityCheckOn = true;
    applySwitches(arguments);
    if (!state.languageRestart) guardSingleInstance(false);

    // The common controls are for windows: a start quiet by its switches makes none, neither here nor in
    // its Java program (a language restart is quiet only here), and loading them was the larger part of
    // such a start's own time. Should it ask for a runtime, its dialog loads them.
    if (!state.quiet || state.splashRequested || state.languageRestart) initCommonControls();

    state.instance = instance;
    if (getConfigInt(ConfigId::NoPreparationDialog) != 0) state.wrapperMode = true;
    NativeLog::log(L"Init done");

    if (state.quiet && !state.splashRequested) {
        NativeLog::log(L"Quiet installer.");
        runStartupWork(nullptr);
    } else if (state.wrapperMode) {
        registerDialogClass(instance);
        runStartupWork(state.outsideWrapper ? state.wrapperWindow : nullptr);
    } else {
        registerDialogClass(instance);
        showPreparationDialog(instance);
    }
    // The Java program has finished; the watcher may still wait for its window.
    endLauncher(0);
}
