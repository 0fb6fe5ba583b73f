/*
 * Starts a program from a Java path and command line and returns 0 on success or a Windows error
 * code; the new process is neither waited for nor watched.
 */
#include "exec_natives.h"

#include <windows.h>

#include "java_values.h"
#include "owned_handles.h"

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Exec_launch0(JNIEnv* env, jclass,
                                                                                         jstring application,
                                                                                         jstring commandLine) {
    JavaStringCopy program, arguments;
    // A null command line is rejected before anything is copied.
    if (!commandLine) return ERROR_INVALID_PARAMETER;
    if (!copyJavaArgument(env, application, program) || !copyJavaArgument(env, commandLine, arguments)) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into its command line, so it gets the writable copy.
    if (!CreateProcessW(program.get(), arguments.get(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &started)) {
        return static_cast<jint>(GetLastError());
    }
    // Both handles close on return; the process keeps running.
    OwnedHandle process(started.hProcess), thread(started.hThread);
    return 0;
}

}  // extern "C"
