// Asking the user for a Java runtime when none was found: download one or pick a "java.exe".
#pragma once

#include <windows.h>

// Not built yet: logs the configured download location, tells a console "No JRE found. Aborting.",
// clears the start markers and ends the process with 83, as a quiet start without a runtime does.
void askForRuntime(HWND progressWindow);
