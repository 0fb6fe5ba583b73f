// Launches the Java program on the runtime whose Java home TVK_PROBE_RUNTIME names, with the splash
// screen asked for as the uninstaller asks for it (the show command of the entry), and the error
// display closing it. Words among its arguments: "-q" (no message boxes), "hidden" (show command 0),
// "close-first" (a close before the launch), "show-again" (a second show after it), "fatal" (a fatal
// error after it). Prints "launched 1" or "launched 0".
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "error_exit.h"
#include "java_launch.h"
#include "launch_state.h"
#include "load_dll.h"
#include "probe_support.h"
#include "splash_screen.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    ArgumentList arguments = probeArguments();
    auto has = [&arguments](const wchar_t* word) {
        return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
    };
    if (has(L"-q")) launchState().messageBoxesOn = false;
    setErrorDisplayHook(closeSplashScreen);
    char home[MAX_PATH] = {};
    GetEnvironmentVariableA("TVK_PROBE_RUNTIME", home, MAX_PATH);
    if (!LoadDLL(false, home, false)) {
        printf("no runtime\n");
        return 2;
    }
    if (has(L"close-first")) showOrCloseSplash(0);
    bool launched = launchJavaProgram(arguments, true, true, has(L"hidden") ? 0 : showCommand);
    printf("launched %d\n", (int)launched);
    fflush(stdout);
    if (has(L"show-again")) showOrCloseSplash(1);
    if (has(L"fatal")) fatalText(L"probe failure");
    return 0;
}
