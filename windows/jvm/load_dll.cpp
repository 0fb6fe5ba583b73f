/*
 * Loads the JVM library, either for a location given by the caller (an executable or a Java home)
 * or for the runtime findJvm reports. It records the chosen runtime for variable expansion and
 * keeps the JNI_CreateJavaVM entry point for createJavaVMEntry. Messages appear only when
 * `showErrors` is set.
 */
#include "load_dll.h"

#include <windows.h>

#include <string>

#include "error_exit.h"
#include "java_probe.h"
#include "jvm_library.h"
#include "jvm_search.h"
#include "launcher_variables.h"
#include "native_log.h"

namespace {

// Set only on a successful LoadDLL; a failed call leaves an earlier value in place.
CreateJavaVMEntry entryPoint = nullptr;

// The message depends on where the runtime came from; registry finds and other kinds get the
// generic message.
void showLoadError(JvmLocationKind kind, const std::string& location) {
    switch (kind) {
        case JvmLocationKind::SearchPath: showErrorMessageA(MessageId::NoJvmOfBitnessFound, "64"); break;
        case JvmLocationKind::Directory: showErrorMessageA(MessageId::Jvm64BitDamaged, location.c_str()); break;
        case JvmLocationKind::EnvironmentVariable:
            showErrorMessageA(MessageId::Variable64BitNotAJava, location.c_str());
            break;
        default: showErrorMessageA(MessageId::JvmNotStarted); break;
    }
}

}  // namespace

CreateJavaVMEntry createJavaVMEntry() { return entryPoint; }

bool LoadDLL(bool showErrors, const char* location, bool locationIsExe) {
    NativeLog::log(L"LoadDLL (%d, %S, %d)", (int)showErrors, location, (int)locationIsExe);
    JvmSearchResult found;
    if (location) {
        NativeLog::log(L"Got JRE location %S (java exe: %d)", location, (int)locationIsExe);
        VersionBounds bounds = readVersionBounds();
        found.javaExe = location;
        if (locationIsExe) {
            // A given executable must pass its check; when it fails, no library load is tried.
            if (!checkJavaExe(found.javaExe, found.version, bounds, true, false)) {
                NativeLog::error(L"Provided JVM unusable");
                if (showErrors) showErrorMessageA(MessageId::NoJvmOfBitnessFound, "64");
                return false;
            }
        } else {
            // A directory named by the caller is used whatever the version of its runtime.
            testJavaHome(found.javaExe, found.version, location, bounds, true, true);
        }
        found.location = location;
        found.module = loadJvmForExe(found.javaExe);
        // Marked as a directory, so a load failure names the given location, even when it was an
        // executable.
        found.kind = JvmLocationKind::Directory;
    } else {
        found = findJvm();
        // None means no candidate passed. A candidate that passed but whose library did not load
        // comes back with a null module and reaches the error path below.
        if (found.kind == JvmLocationKind::None) {
            NativeLog::error(L"No JVM found");
            if (showErrors) showErrorMessageA(MessageId::NoJvmOfBitnessFound, "64");
            return false;
        }
    }
    // Recorded even when the library failed to load.
    recordSelectedRuntime(found.javaExe, found.version);
    if (!found.module) NativeLog::error(L"Could not get DLL-Handle.");
    // Without a module, no lookup is made and the entry stays null.
    auto entry = found.module ? (CreateJavaVMEntry)(void*)GetProcAddress(found.module, "JNI_CreateJavaVM") : nullptr;
    if (!entry) NativeLog::error(L"Could not load functions");
    if (found.module && entry) {
        entryPoint = entry;
        NativeLog::log(L"Loading of JVM-DLL successful");
        return true;
    }
    if (showErrors) showLoadError(found.kind, found.location);
    return false;
}
