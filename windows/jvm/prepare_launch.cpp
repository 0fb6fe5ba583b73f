/*
 * Prepares the process before a launcher starts a runtime. It removes a leading log switch,
 * applies the temporary-directory option from the command line (or, failing that, from the
 * configured fixed arguments), and loads the appended data block, which may pick the language from
 * the arguments. It then records the instance and product title, narrows PATH and drops the Java
 * option variables when configured. Next it changes the working directory unless this is a
 * language restart. Last, it offers to show the log file in Explorer when logging was asked for.
 */
#include "prepare_launch.h"

#include <windows.h>

#include <vector>

#include "appended_block.h"
#include "command_line.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "launcher_variables.h"
#include "locale_selection.h"
#include "manual_temp_option.h"
#include "native_log.h"
#include "owned_handles.h"
#include "path_forms.h"
#include "process_environment.h"
#include "resolve_path.h"

namespace {

// Only these four spellings count, and prepareLaunch looks for them only in the first argument
// after the program name.
bool isLogSwitch(const std::wstring& argument) {
    return argument == L"-create-tvk-log" || argument == L"-create-zta-log" || argument == L"/create-tvk-log" ||
           argument == L"/create-zta-log";
}

// "-temp" may also stand among the fixed arguments of the configuration.
void applyConfiguredTempOption() {
    std::vector<wchar_t> buffer(4000);
    getConfigWideString(ConfigId::MainClassArguments, buffer.data(), buffer.size());
    std::wstring fixed(buffer.data());
    // This is a cheap check on the raw text: the variables are expanded and the text split into
    // arguments only when a temp switch appears somewhere in it.
    if (fixed.find(L"-temp") == std::wstring::npos && fixed.find(L"/temp") == std::wstring::npos) return;
    expandLauncherVariables(fixed, VariableForm::Plain);
    ArgumentList fixedArguments;
    splitCommandLine(fixed, fixedArguments);
    applyManualTempOption(fixedArguments);
}

void changeWorkingDirectory() {
    std::vector<wchar_t> buffer(kTextUnits);
    getConfigWideString(ConfigId::WorkingDirectory, buffer.data(), buffer.size());
    std::wstring dir(buffer.data());
    // An empty configured entry keeps the directory inherited from the parent process.
    if (dir.empty()) {
        NativeLog::log(L"working directory unchanged");
        return;
    }
    expandLauncherVariables(dir, VariableForm::VmOptions);
    dir = fullPath(dir, DirectoryForm::Widened, PathCase::Keep);
    SetCurrentDirectoryW(dir.c_str());
    NativeLog::log(L"change working directory to %s", dir.c_str());
}

void offerLogInExplorer() {
    const wchar_t* log = NativeLog::path();
    std::wstring question = formatWide(
        L"The following log file will be created:\n\n%s\n\nDo you want to open an Explorer window?", log ? log : L"");
    if (MessageBoxW(nullptr, question.c_str(), launchState().productTitle.c_str(), MB_YESNO) != IDYES) return;
    // With no log path the selection stays empty, and Explorer is started with nothing after
    // /select.
    std::wstring shortLog = log ? shortForm(std::wstring(log)) : std::wstring();
    if (shortLog.size() >= MAX_PATH) shortLog.clear();  // explorer's command line takes no longer one
    std::wstring command =
        formatWide(L"%s\\explorer.exe /select,%s", windowsDirectoryW().c_str(), shortLog.c_str());
    NativeLog::log(L"calling %s", command.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &process)) {
        NativeLog::log(L"could not open explorer window %d", (int)GetLastError());
        return;
    }
    // Explorer is not waited for: its handles are closed at once.
    OwnedHandle thread(process.hThread), child(process.hProcess);
}

}  // namespace

// The log switch must be removed before the temp option and the block loading see the arguments.
// The configured temp option is consulted only when no command-line one was accepted.
void prepareLaunch(HINSTANCE instance, ArgumentList& arguments, bool tempDirHandling) {
    LaunchState& state = launchState();
    launcherTempDir().clear();
    if (arguments.size() > 1 && isLogSwitch(arguments[1])) {
        arguments.erase(arguments.begin() + 1);
        state.logRequested = true;
    }
    if (tempDirHandling) applyManualTempOption(arguments);
    // The uninstaller does not take its language from the command line.
    loadAppendedDataBlock(launcherLongPath(), state.installerLauncher ? &arguments : nullptr, chooseLauncherLanguage);
    if (tempDirHandling && !manualTempDirAccepted()) applyConfiguredTempOption();

    state.instance = instance;
    // A product family text beginning with 'e' picks the first title; any other text, including an
    // empty one, picks the second.
    state.productTitle = dupConfigString(ConfigId::ProductFamily).starts_with("e") ? L"zolta" : L"tarvelink";
    reducePath();
    if (getConfigInt(ConfigId::RemoveJavaOptionVariables) != 0) {
        NativeLog::log(L"ignoring java options environment variables");
        clearJavaOptionVariables();
    }
    // A language restart keeps the working directory it inherited.
    if (!state.languageRestart) changeWorkingDirectory();
    if (state.logRequested) offerLogInExplorer();
}
