// Bringing another process's windows to the front, and counting a process's visible windows without
// the launcher's own console window.
#pragma once

#include <windows.h>

// Makes every visible top-level window of `pid` the foreground window in turn, then its last active
// pop-up; minimized ones are restored first when `restore` is set.
void activateProcessWindows(DWORD pid, bool restore);

// The visible top-level windows of `pid`, the own console window not counted.
int countProcessWindows(DWORD pid);

// Finds the console window of this process once, by giving the console a unique title for a moment;
// later calls return at once. Not for a windowed application (configuration entry 107).
void findOwnConsoleWindow();
// What findOwnConsoleWindow found; nullptr when none (or before it ran).
HWND ownConsoleWindow();
