/*
 * Binds SHChangeNotify and ShellExecuteW from shell32.dll on first use, after preloadSystemDlls,
 * and keeps both pointers for the process. Each forwarder binds first. If either function is
 * missing, the forwarder does nothing or returns null. The test hook rebinds the notify pointer
 * and then overrides it.
 */
#include "shell_binding.h"

#include "process_environment.h"

namespace {

using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int);

// Written on first use and kept (a test's replacement aside); two threads binding at once store the
// same values.
ShellChangeNotifyFunction changeNotifyFunction = nullptr;
ShellExecuteFn shellExecuteFunction = nullptr;

}  // namespace

bool bindShell() {
    if (changeNotifyFunction && shellExecuteFunction) return true;
    preloadSystemDlls();
    HMODULE shell32 = loadSystemLibrary(L"shell32.dll");  // kept loaded with the binding
    if (!shell32) return false;
    changeNotifyFunction = reinterpret_cast<ShellChangeNotifyFunction>(reinterpret_cast<void*>(GetProcAddress(shell32, "SHChangeNotify")));
    shellExecuteFunction = reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(GetProcAddress(shell32, "ShellExecuteW")));
    return changeNotifyFunction && shellExecuteFunction;
}

void shellChangeNotify(LONG eventId, UINT flags, const void* item1, const void* item2) {
    if (bindShell()) changeNotifyFunction(eventId, flags, item1, item2);
}

HINSTANCE shellExecute(HWND window, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                       const wchar_t* directory, int show) {
    return bindShell() ? shellExecuteFunction(window, operation, file, parameters, directory, show) : nullptr;
}

// Clearing the pointer first makes bindShell look the shell's function up again, so a null
// argument restores it. A non-null argument then replaces it, while ShellExecuteW stays bound.
void setShellChangeNotifyForTesting(ShellChangeNotifyFunction function) {
    changeNotifyFunction = nullptr;
    bindShell();
    if (function) changeNotifyFunction = function;
}
