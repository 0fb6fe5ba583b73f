// The shell functions the natives call, bound from shell32.dll at first use and kept.
#pragma once

#include <windows.h>

// Binds SHChangeNotify and ShellExecuteW once; true when both are bound.
bool bindShell();
// SHChangeNotify when the shell is bound; otherwise nothing.
void shellChangeNotify(LONG eventId, UINT flags, const void* item1, const void* item2);
// ShellExecuteW's result when the shell is bound; otherwise 0.
HINSTANCE shellExecute(HWND window, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                       const wchar_t* directory, int show);

// The SHChangeNotify the binding calls: the shell's unless replaced (null binds the shell's again).
// Tests replace it to see the calls the natives make.
using ShellChangeNotifyFunction = void(WINAPI*)(LONG, UINT, const void*, const void*);
void setShellChangeNotifyForTesting(ShellChangeNotifyFunction function);
