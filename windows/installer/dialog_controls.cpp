/*
 * Centres windows and sets dialog texts from numbered messages.
 */
#include "dialog_controls.h"

#include <string>

#include "appended_block.h"

void centerWindow(HWND window) {
    HWND parent = GetParent(window);
    RECT outer{}, own{};
    GetWindowRect(parent ? parent : GetDesktopWindow(), &outer);
    GetWindowRect(window, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    // For a parent from 0 to 800 and a width of 300, left is 250; a window wider than its parent
    // gets a negative offset.
    const int left = outer.left + ((outer.right - outer.left) - width) / 2;
    const int top = outer.top + ((outer.bottom - outer.top) - height) / 2;
    // FALSE asks for no repaint at the move.
    MoveWindow(window, left, top, width, height, FALSE);
}

void setMessageText(HWND dialog, int control, int messageId) {
    const std::wstring text = messageString(messageId);
    // Control id 0 means the dialog's own title.
    if (control == 0) SetWindowTextW(dialog, text.c_str());
    else SetDlgItemTextW(dialog, control, text.c_str());
}
