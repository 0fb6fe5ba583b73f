// What both launchers' entries do before their own start: reboot mode and the common controls.
#pragma once

#include <cstring>

// Whether the entry's 8-bit argument text begins with a special first argument.
inline bool argumentTextStartsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Reboot mode: waits five seconds, then asks Windows to restart. Returns the exit code, 0.
int rebootMachine();

// Loads version 6 of the common controls (the manifest asks for it) and initializes them; once loaded,
// they stay, and a later call does nothing more.
void initCommonControls();
