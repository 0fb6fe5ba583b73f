/*
 * Carries a start from the parsed command line to the running Java program: it checks integrity,
 * extracts the included files into a temporary directory (or reuses the directory a language
 * restart came from), chooses between the included runtime, an installed one and asking the user,
 * then loads the runtime and launches Java. The file-level flag includedRuntime holds that choice,
 * and markIncludedRuntime can set it during the search. Registry start markers bracket the runtime
 * search and are set again just before the launch.
 */
#include "startup_work.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "appended_block.h"
#include "command_line.h"
#include "dialog_controls.h"
#include "error_exit.h"
#include "included_files.h"
#include "integrity_check.h"
#include "java_launch.h"
#include "launch_state.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "launcher_variables.h"
#include "load_dll.h"
#include "native_log.h"
#include "owned_handles.h"
#include "packed_libraries.h"
#include "path_exists.h"
#include "preparation_dialog.h"
#include "process_environment.h"
#include "refused_runtimes.h"
#include "resolve_path.h"
#include "runtime_dialog.h"
#include "runtime_unpacking.h"
#include "start_markers.h"
#include "startup_progress.h"
#include "temp_base.h"

namespace {

bool includedRuntime = false;

// The extraction directory of a language restart holds what the first start extracted.
bool extractionDirectoryComplete() {
    // Missing either file, the restart does not reuse this directory and extracts afresh into a
    // new one.
    if (!pathExistsA((launcherTempDir() + "\\tvkruntime.jar").c_str())) {
        NativeLog::log(L"could not find tvkruntime.jar");
        return false;
    }
    if (!pathExistsA((launcherTempDir() + "\\tvkparams.conf").c_str())) {
        NativeLog::log(L"could not find tvkparams.conf");
        return false;
    }
    return true;
}

// Extract-and-exit extracts beside the executable, into a folder named after it.
void createExtractAndExitDir() {
    std::string& tempDir = launcherTempDir();
    tempDir = launcherPath();
    tempDir.append(".test");
    NativeLog::log(L"Extracted dir: %S", tempDir.c_str());
    // A folder made here is flagged as new, which prepareIncludedRuntime checks; an existing one
    // is reused as it is, and any other failure is fatal.
    if (CreateDirectoryA(tempDir.c_str(), nullptr)) {
        launcherTempDirIsNew() = true;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        NativeLog::log(L"Could not create dir %S (%d)", tempDir.c_str(), (int)GetLastError());
        fatalMessageWithText(MessageId::InternalError, InternalErrorCode::ExtractDirNotCreated);
    }
}

void extractOrExit(HWND progressWindow) {
    // Anything but kExtracted ends the process with exit code 1; a write failure is reported as
    // lack of disk space, any other result as a damaged setup file, and quiet starts show no
    // message.
    int result = extractIncludedFiles(false);
    if (result == kExtracted) return;
    if (!launchState().quiet) {
        std::vector<wchar_t> caption(kTextUnits), text(kTextUnits);
        getMessage(MessageId::ProductCaption, caption.data(), caption.size());
        getMessage(result == kWriteFailed ? MessageId::NotEnoughDiskSpace : MessageId::InstallationFileCorrupted,
                   text.data(), text.size());
        MessageBoxW(progressWindow, text.data(), caption.data(), MB_ICONERROR);
    }
    exitLauncher(1);
}

[[noreturn]] void runtimeCorrupted() {
    fatalText(L"The bundled JRE is corrupted. If you downloaded the setup file please download it again.");
}

// The per-process marker is written only when a progress window exists, since only its watcher
// reads it; the shared marker is always written.
void setMarkers(HWND progressWindow) { setStartMarkers(true, progressWindow != nullptr, true); }
void clearMarkers() { setStartMarkers(false, true, true); }

bool loadInstalledRuntime() { return LoadDLL(false, nullptr, false); }

// Without an included runtime: an installed one, or the user is asked for one.
void findOrAskForRuntime(HWND progressWindow) {
    LaunchState& state = launchState();
    setMarkers(progressWindow);
    if (!state.manualRuntime && loadInstalledRuntime()) return;
    if (state.quiet) {
        // Quiet starts cannot ask: without the download setting they end here, otherwise they
        // download with no owner window.
        if (getConfigInt(ConfigId::DownloadRuntimeWithoutAsking) == 0) endWithoutRuntime();
        writeConsoleText("No JRE found. Trying to download.\n");
        askForRuntime(nullptr);
    } else if (state.wrapperMode && !progressWindow) {
        // The dialog is opened only for the question; its thread asks.
        showPreparationDialog(state.instance);
    } else {
        askForRuntime(progressWindow);
    }
}

void unpackIncludedPackedJars() {
    for (const std::string& name : includedFileNames()) {
        // Only names ending in ".pack" are unpacked; a name shorter than five characters is passed
        // over before the comparison.
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".pack") != 0) continue;
        NativeLog::log(L"unpacking %S", name.c_str());
        unpackJar(selectedJavaHome().c_str(), (launcherTempDir() + "\\" + name).c_str());
    }
}

// The position goes to the Java side of the test run as the decimal text of a 64-bit number.
void writeUnextractedPosition() {
    std::string text = std::to_string(getUnextractedPosition());
    // The file is written to the current directory, which is the extraction directory by then, and
    // replaces any earlier one.
    OwnedHandle file(CreateFileA("unextracted.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    DWORD written = 0;
    bool ok = file && WriteFile(file.get(), text.data(), (DWORD)text.size(), &written, nullptr) &&
              written == text.size();
    if (!file.close()) ok = false;
    if (!ok) {
        NativeLog::error(L"Could not write file with unextracted position");
        fatalMessageWithText(MessageId::InternalError, InternalErrorCode::PositionNotWritten);
    }
}

}  // namespace

void enterLauncherTempDir() {
    const std::string& tempDir = launcherTempDir();
    if (!SetCurrentDirectoryA(tempDir.c_str()))
        NativeLog::error(L"Could not change working dir to %S (%d)", tempDir.c_str(), (int)GetLastError());
}

void markIncludedRuntime() { includedRuntime = true; }

void endWithoutRuntime() {
    NativeLog::error(L"No JRE found");
    logRefusedRuntimes();
    writeConsoleText("No JRE found. Aborting.\n");
    clearMarkers();
    endLauncher(kNoRuntimeExitCode);  // the temporary directory stays
}

void useExtractedRuntime() {
    // The runtime is looked for in "jre" under the current directory, so the extraction directory
    // must be current.
    std::string runtime = fullPathFromCurrentDirectory("jre");
    NativeLog::log(L"JRE dir: %S", runtime.c_str());
    if (LoadDLL(false, runtime.c_str(), false)) return;
    NativeLog::error(L"Could not load bundled JRE. Trying to find another JRE.");
    // A bundled runtime that will not load falls back to any installed one before the start is
    // given up.
    if (loadInstalledRuntime()) return;
    NativeLog::error(L"Could not find another JRE.");
    if (isTempBaseRelaxed()) fatalMessageWithText(MessageId::PowerUserRequired);
    fatalText(L"Could not use bundled JRE. Please send this log file to your software vendor:");
}

void prepareIncludedRuntime(HWND progressWindow) {
    DWORD started = GetTickCount();
    NativeLog::log(L"extracting JRE");
    const std::string runtime = fullPathFromCurrentDirectory("jre");
    // In a reused directory "jre" may already exist, so a failed creation is only logged there.
    const bool created = CreateDirectoryA(runtime.c_str(), nullptr);
    if (!created) NativeLog::error(L"Could not create JRE dir");
    // In a directory of this start, a "jre" made by anyone else (a folder, or a link elsewhere) is
    // never unpacked into or used; attributes that cannot be read count as a link.
    const bool link = created && (GetFileAttributesA(runtime.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    if (launcherTempDirIsNew() && (!created || link)) {
        NativeLog::error(L"JRE dir was not made by this start");
        runtimeCorrupted();
    }
    // The configured unpacked size lets untarRuntime move the bar from 100 to 200 in proportion to
    // the bytes written.
    if (!untarRuntime("jre.tar.gz", runtime.c_str(), progressWindow, getConfigInt(ConfigId::UnpackedRuntimeSize))) {
        NativeLog::error(L"Could not untar JRE");
        runtimeCorrupted();
    }
    // The archive is removed only after a complete unpack; runStartupWork takes a remaining
    // archive as an unfinished unpack.
    DeleteFileA("jre.tar.gz");
    // This duration paces the jar animation: for example 3000 ms gives a step every 300 ms, moving
    // the bar from 200 to 300 in ten steps.
    startupProgress().runtimeUnpackMillis.store(GetTickCount() - started);
    if (getConfigInt(ConfigId::RuntimeJarsPacked) != 0) {
        NativeLog::log(L"JRE is packed");
        if (progressWindow) startProgressAnimation(progressWindow);
        unpackPackedJars("jre");
        unpackPackedJars("jre\\jre");
        stopProgressAnimation();
    }
    useExtractedRuntime();
}

int runStartupWork(HWND progressWindow) {
    LaunchState& state = launchState();
    NativeLog::log(L"Starting work");
    if (progressWindow) {
        SendDlgItemMessageW(progressWindow, kProgressBarControl, PBM_SETPOS, 1, 0);
        // Across 0 to 400, unpacking the archive moves the bar from 100 to 200, packed jars from
        // 200 to 300, and the watcher goes on toward 390.
        SendDlgItemMessageW(progressWindow, kProgressBarControl, PBM_SETRANGE32, 0, 400);
    }
    if (!state.languageRestart) verifyIntegrity(progressWindow);

    // A language restart runs in the extraction directory of the start that restarted it.
    bool reuseDirectory = false;
    if (state.languageRestart) {
        // The restart's current directory is taken as the extraction directory, and dropped if it
        // lacks the expected files.
        launcherTempDir() = currentDirectory();
        reuseDirectory = extractionDirectoryComplete();
        if (!reuseDirectory) launcherTempDir().clear();
    }
    if (reuseDirectory) {
        setUnextractedPosition(-1);  // nothing was extracted by this start
    } else {
        if (state.extractAndExit) createExtractAndExitDir();
        else createLauncherTempDir();
        addNativeLibraryDirectories();
        // The directory is entered before extraction, so later relative names such as "jre.tar.gz"
        // resolve in it.
        enterLauncherTempDir();
        extractOrExit(progressWindow);
    }

    NativeLog::log(L"Current working dir: %S", currentDirectory().c_str());
    std::string archive = fullPathFromCurrentDirectory("jre.tar.gz");
    NativeLog::log(L"Full JRE path: %S", archive.c_str());
    // On a reused directory the archive may already be gone, so an unpacked "jre" folder counts as
    // included too.
    includedRuntime = pathExistsA(archive.c_str());
    if (!includedRuntime && reuseDirectory) {
        NativeLog::log(L"Checking restart JRE: %S", archive.c_str());
        std::string extracted = fullPathFromCurrentDirectory("jre");
        NativeLog::log(L"Checking extracted JRE: %S", extracted.c_str());
        includedRuntime = pathExistsA(extracted.c_str());
    }
    NativeLog::log(includedRuntime ? L"JRE included" : L"No JRE included");
    if (state.manualRuntime && includedRuntime) {
        NativeLog::log(L"Included JRE not used because of manual switch");
        includedRuntime = false;
    }

    // An installed runtime that loads wins over the included one; otherwise the markers set for
    // the attempt are removed.
    if (includedRuntime && getConfigInt(ConfigId::PreferInstalledRuntime) != 0) {
        setMarkers(progressWindow);
        if (loadInstalledRuntime()) includedRuntime = false;
        else clearMarkers();
    } else if (!includedRuntime) {
        findOrAskForRuntime(progressWindow);
    }
    enterLauncherTempDir();

    if (!reuseDirectory) {
        bool packed = getConfigInt(ConfigId::RuntimeJarsPacked) != 0;
        // For example a packed included runtime lets the watcher start at 300, an unpacked one at
        // 200, and none at 100.
        startupProgress().startValue = includedRuntime ? (packed ? 300 : 200) : 100;
        if (includedRuntime) prepareIncludedRuntime(progressWindow);
        unpackIncludedPackedJars();
    } else if (includedRuntime) {
        // An archive still there was never unpacked completely: unpack it again.
        if (pathExistsA(archive.c_str())) prepareIncludedRuntime(progressWindow);
        else useExtractedRuntime();
    }

    // Extract-and-exit ends here with exit code 0, before the watcher starts or Java launches.
    if (state.extractAndExit) {
        writeUnextractedPosition();
        endLauncher(0);  // the extraction directory stays
    }
    // The watcher starts before the markers are set and Java launches, so it is already running
    // when the Java window appears.
    if (progressWindow) startWatcherThread(progressWindow);
    setMarkers(progressWindow);

    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments);
    if (!launchJavaProgram(arguments, true, false, 0)) {
        NativeLog::error(L"Could not start JVM");
        fatalMessageWithText(MessageId::JvmNotStarted);
    }
    return 0;
}
