// The installed helper library that carries the natives for the uninstaller.
#pragma once

#include <windows.h>

// Loads ".tarvelink\tvkinst.dll" below the application directory (entry 10003, taken against the
// launcher's directory) and keeps it for the process; nullptr when it cannot be loaded, and then the
// Java program runs without natives.
HMODULE loadHelperLibrary();
