// Entry of the uninstaller launcher: the installed runtime, the natives of the installed helper library
// and the Java uninstaller.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "appended_block.h"
#include "command_line.h"
#include "entry_modes.h"
#include "error_exit.h"
#include "helper_library.h"
#include "included_files.h"
#include "java_launch.h"
#include "launch_state.h"
#include "load_dll.h"
#include "native_log.h"
#include "prepare_launch.h"
#include "process_environment.h"
#include "single_instance.h"
#include "splash_screen.h"
#include "temp_base.h"

namespace {

// Switches are whole, case-sensitive arguments and are looked at only when the configuration asks for
// them; "-q" and "-c" only in the installer's style (entry 154).
void applySwitches(const ArgumentList& arguments) {
    const bool installerStyle = getConfigInt(ConfigId::InstallerStyleUninstaller) != 0;
    if (!installerStyle && getConfigInt(ConfigId::UninstallerHonoursConsole) == 0) return;
    for (const std::wstring& argument : arguments) {
        if (installerStyle && argument == L"-q") {
            launchState().messageBoxesOn = false;
        } else if (argument == L"-console") {
            attachConsole();
        } else if (installerStyle && argument == L"-c") {
            launchState().messageBoxesOn = false;
            attachConsoleOrExit();
            return;  // one console is enough: the rest is left to the Java program
        }
    }
}

// Removes "-J-splash:none" (which would otherwise become a VM option); true when there was one.
bool removeSplashNone(ArgumentList& arguments) {
    const size_t before = arguments.size();
    std::erase(arguments, std::wstring(L"-J-splash:none"));
    return arguments.size() != before;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR argumentText, int showCommand) {
    LaunchState& state = launchState();
    NativeLog::setFolderSource(nativeLogFolder);
    setErrorDisplayHook(closeSplashScreen);
    setNativesModuleSource(loadHelperLibrary);
    const char* text = argumentText ? argumentText : "";
    if (text[0] != 0 && strcmp(text, "__tvk_reboot") == 0) return rebootMachine();
    if (argumentTextStartsWith(text, "__tvk_lang_restart")) state.languageRestart = true;
    if (argumentTextStartsWith(text, "-q_tvk_internal")) state.messageBoxesOn = false;

    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments);
    prepareLaunch(instance, arguments, false);
    if (getConfigInt(ConfigId::InstallerStyleUninstaller) != 0) {
        restrictDllDirectories();
        preloadSystemDlls();
    }
    initCommonControls();
    applySwitches(arguments);
    bool splashAllowed = true;
    if (getConfigInt(ConfigId::JArgumentsAreVmOptions) != 0 && removeSplashNone(arguments)) splashAllowed = false;
    if (!state.languageRestart) guardSingleInstance(true);

    if (extractIncludedFiles(true) != 0)
        fatalMessageWithText(MessageId::InternalError, InternalErrorCode::NoFilesExtracted);
    addNativeLibraryDirectories();
    if (!LoadDLL(true, nullptr, false)) exitLauncher(kNoRuntimeExitCode);

    const bool showSplash = splashAllowed && getConfigInt(ConfigId::SplashScreen) != 0;
    if (!launchJavaProgram(arguments, true, showSplash, showCommand)) {
        NativeLog::error(L"Could not start JVM");
        fatalMessageWithText(MessageId::JvmNotStarted);
    }
    return 0;
}
