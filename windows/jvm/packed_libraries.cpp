/*
 * Restores jar files that a Java runtime ships compressed as "NAME.jar.pack". unpackPackedJars
 * scans the "lib" and "lib\ext" folders for packs whose jar is missing and hands each to
 * unpackJar. unpackJar runs the runtime's unpack200 tool, waits for it to end, and deletes the
 * pack only when the jar was produced. A console notice is printed once per call, before the first
 * unpack.
 */
#include "packed_libraries.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "error_exit.h"
#include "native_log.h"
#include "owned_handles.h"
#include "path_exists.h"

namespace {

constexpr char kPackSuffix[] = ".pack";
// sizeof counts the terminating NUL, so the length is 5.
constexpr size_t kPackSuffixLength = sizeof kPackSuffix - 1;

}  // namespace

void unpackJar(const char* javaHome, const char* packFile) {
    std::string jar(packFile);
    // Example: "C:\jre\lib\rt.jar.pack" becomes "C:\jre\lib\rt.jar"; a name shorter than the
    // suffix becomes empty.
    jar.erase(jar.size() >= kPackSuffixLength ? jar.size() - kPackSuffixLength : 0);
    if (!pathExistsA(packFile)) {
        NativeLog::log(L"pack path doesn't exists");
        return;
    }
    std::string tool(javaHome);
    tool.append("\\bin\\unpack200.exe");
    // The tool is passed as the program name, so the command line starts directly with "-r".
    std::string commandLine("-r \"");
    commandLine.append(packFile).append("\" \"").append(jar).append("\"");
    NativeLog::log(L"unpack200 tool: %S", tool.c_str());
    NativeLog::log(L"unpack200 command line: %S", commandLine.c_str());

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Handles are inherited, and the child gets the launcher's console, environment and current
    // directory.
    if (!CreateProcessA(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &startup, &process)) {
        NativeLog::log(L"could not create unpack process");
        // Ends the process, so the lines below run only after the tool was started.
        fatalMessageWithText(MessageId::InternalError, InternalErrorCode::Unpack200NotStarted);
    }
    OwnedHandle processHandle(process.hProcess), threadHandle(process.hThread);
    NativeLog::log(L"waiting for unpack200 to finish");
    // Waits with no timeout; a tool that never exits blocks the launcher.
    WaitForSingleObject(processHandle.get(), INFINITE);
    NativeLog::log(L"unpack done");
    // A failed tool may leave part of a jar, which a later start would take for a whole one; the
    // pack is the only copy of the jar and stays for another attempt.
    DWORD exitCode = 0;
    GetExitCodeProcess(processHandle.get(), &exitCode);
    // A jar that is missing after exit code 0 also counts as a failure.
    if (exitCode != 0 || !pathExistsA(jar.c_str())) {
        NativeLog::error(L"unpack200 failed with exit code %d, keeping %S", (int)exitCode, packFile);
        DeleteFileA(jar.c_str());
        return;
    }
    if (!DeleteFileA(packFile)) {
        DWORD error = GetLastError();
        // A pack file that is already gone is not logged.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            NativeLog::log(L"could not delete packed file (error %d)", (int)error);
        }
    }
}

void unpackPackedJars(const char* runtimeFolder) {
    bool unpacking = false;
    for (const char* subfolder : {"lib", "lib\\ext"}) {
        std::string folder(runtimeFolder);
        folder.append("\\").append(subfolder);
        std::string pattern(folder);
        pattern.append("\\*.jar.pack");
        WIN32_FIND_DATAA found;
        OwnedFind find(FindFirstFileA(pattern.c_str(), &found));
        // A missing folder or no matching file skips the folder.
        if (!find) continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            size_t length = strlen(found.cFileName);
            // The pattern makes shorter names unlikely; the check keeps the length subtraction
            // from going below zero.
            if (length < kPackSuffixLength) continue;
            std::string jar(folder);
            jar.append("\\").append(found.cFileName, length - kPackSuffixLength);
            NativeLog::log(L"checking %S", jar.c_str());
            // When the jar already exists, its pack is left untouched.
            if (pathExistsA(jar.c_str())) continue;
            if (!unpacking) {
                NativeLog::log(L"Unpacking JRE");
                writeConsoleText("Preparing JRE ...\n");
                unpacking = true;
            }
            std::string pack(folder);
            pack.append("\\").append(found.cFileName);
            unpackJar(runtimeFolder, pack.c_str());
        } while (FindNextFileA(find.get(), &found));
    }
    if (unpacking) NativeLog::log(L"Unpacking JRE done");
}
