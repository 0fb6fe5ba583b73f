// Starts as a launcher does up to its Java program: the single-instance guard (forwarding the command
// line when TVK_PROBE_FORWARD is set), then "running" on standard output. Then, when set:
// TVK_PROBE_HOLD names an event to wait for (the probe stays a running instance meanwhile);
// TVK_PROBE_RUNTIME a stand-in Java home whose JVM runs the probe's command line ("launched 0/1");
// TVK_PROBE_CONSOLE gives the probe a new console and asks for its window: "console FOUND of
// CONSOLEWINDOW visible 0/1, title BEFORE|AFTER, windows COUNT, console owner's windows COUNT"
// (handles in hexadecimal; the console window's owner is the probe on Windows, Wine's console host here).
#include <windows.h>

#include <cstdio>
#include <string>

#include "java_launch.h"
#include "launch_state.h"
#include "load_dll.h"
#include "owned_handles.h"
#include "probe_support.h"
#include "single_instance.h"
#include "window_activation.h"

namespace {

std::string variable(const char* name) {
    char value[MAX_PATH] = {};
    GetEnvironmentVariableA(name, value, MAX_PATH);
    return value;
}

std::string consoleTitle() {
    char title[1024] = {};
    GetConsoleTitleA(title, sizeof title);
    return title;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    launchState().messageBoxesOn = false;
    ArgumentList arguments = probeArguments();
    guardSingleInstance(!variable("TVK_PROBE_FORWARD").empty());
    printf("running\n");
    fflush(stdout);
    if (!variable("TVK_PROBE_CONSOLE").empty()) {
        // A console of its own, as after a start from Explorer with "-console".
        FreeConsole();
        AllocConsole();
        const std::string before = consoleTitle();
        const int count = countProcessWindows(GetCurrentProcessId());
        DWORD consoleOwner = 0;
        GetWindowThreadProcessId(GetConsoleWindow(), &consoleOwner);
        const int ownerCount = countProcessWindows(consoleOwner);
        printf("console %p of %p visible %d, title %s|%s, windows %d, console owner's windows %d\n",
               (void*)ownConsoleWindow(), (void*)GetConsoleWindow(), (int)IsWindowVisible(GetConsoleWindow()),
               before.c_str(), consoleTitle().c_str(), count, ownerCount);
    }
    const std::string hold = variable("TVK_PROBE_HOLD");
    if (!hold.empty()) {
        OwnedHandle event(CreateEventA(nullptr, TRUE, FALSE, hold.c_str()));
        WaitForSingleObject(event.get(), 120000);
    }
    const std::string home = variable("TVK_PROBE_RUNTIME");
    if (!home.empty()) {
        if (!LoadDLL(false, home.c_str(), false)) {
            printf("no runtime\n");
            return 2;
        }
        printf("launched %d\n", (int)launchJavaProgram(arguments, true, false, 0));
    }
    return 0;
}
