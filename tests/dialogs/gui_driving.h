// Driving windows on the virtual display as a user would: finding this process's windows, reading
// their controls, and pressing keys, typing and clicking through xdotool on the host; screenshots
// into the folder named by TVK_ARTEFACTS. For programs that gui_test.sh runs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "test_support.h"

namespace testing_support {

// Dispatches the messages waiting for this thread.
void pumpMessages();

// Waits up to `seconds` until `done`, pumping this thread's messages meanwhile (a window of this
// process must go on answering).
bool waitFor(const std::function<bool()>& done, int seconds = 60);

// The host path of a path under Wine; empty when Wine cannot say.
std::string unixPath(const fs::path& path);

// Runs a shell command on the host and waits for it. Wine starts a Unix program but cannot wait for
// it, so the command leaves its status in a file; what it prints goes to `output`.
int host(const std::string& command, std::string* output = nullptr, bool mustSucceed = true);

// The X window that Wine made for a top-level window.
std::string xWindow(HWND window);

// Wine makes a window's X window when it first shows it: a window just found may have none yet.
void pressKeys(HWND window, const std::string& keys);

// Gives the window the keyboard focus: Wine takes key presses only in the focused window.
void focusWindow(HWND window);

// Typed as real key presses into the focused window (characters that need Shift included).
void typeText(HWND window, const std::string& text);

// A click of the first mouse button in the middle of the control.
void clickOn(HWND control);

// The whole display as NAME.png in the artefacts folder (nothing without TVK_ARTEFACTS).
void screenshot(const std::string& name);

// A window's text and class name.
std::wstring textOf(HWND window);

std::wstring classOf(HWND window);

// The texts of a window's controls, one a line: what a message box says.
std::string controlTexts(HWND window);

// The visible top-level window of `className` with the caption `caption` (any caption when empty).
HWND findWindow(const std::wstring& className, const std::wstring& caption);

HWND waitForWindow(const std::wstring& className, const std::wstring& caption, int seconds = 60);

}  // namespace testing_support
