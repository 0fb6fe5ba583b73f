/*
 * Splits an argument text into words and gives the process a console. splitCommandLine walks a
 * view of the text and appends each argument as it finds it. attachConsole marks the console in
 * the launch state before it tries the parent's console and then a new one. attachConsoleOrExit
 * ends the launcher when neither works.
 */
#include "command_line.h"

#include <windows.h>

#include "error_exit.h"

namespace {

constexpr size_t npos = std::wstring_view::npos;

size_t earliest(size_t a, size_t b) { return a < b ? a : b; }

}  // namespace

// Only spaces separate arguments, and runs of them are skipped. A quote before the next space
// starts a quoted part: text before the quote joins the argument, the quote marks are dropped, and
// the argument ends at the matching quote. An unclosed quote takes the rest of the text, and text
// right after a closing quote starts a new argument. For example, name="a b" c gives name=a b and
// c.
void splitCommandLine(std::wstring_view text, ArgumentList& arguments) {
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == L' ') {
            ++at;
            continue;
        }
        std::wstring_view rest = text.substr(at);
        size_t space = rest.find(L' ');
        size_t doubleQuote = rest.find(L'"');
        size_t singleQuote = rest.find(L'\'');
        size_t quote = earliest(doubleQuote, singleQuote);
        if (space == npos && quote == npos) {
            arguments.emplace_back(rest);
            return;
        }
        if (space < quote) {
            arguments.emplace_back(rest.substr(0, space));
            at += space + 1;
            continue;
        }
        wchar_t delimiter = doubleQuote < singleQuote ? L'"' : L'\'';
        size_t open = delimiter == L'"' ? doubleQuote : singleQuote;
        size_t close = rest.find(delimiter, open + 1);
        std::wstring argument(rest.substr(0, open));  // text before an inner quote, as in name="a b"
        argument += rest.substr(open + 1, close == npos ? npos : close - open - 1);
        arguments.push_back(std::move(argument));
        if (close == npos) return;
        at += close + 1;
        // One space after a closing quote is skipped here; any further spaces are skipped by the
        // loop's first test.
        if (at < text.size() && text[at] == L' ') ++at;
    }
}

bool attachConsole() {
    launchState().consoleAttached = true;
    using AttachConsoleFn = BOOL(WINAPI*)(DWORD);
    // AttachConsole is looked up at run time instead of being linked. ERROR_ACCESS_DENIED means
    // the process already has a console, which counts as success; any other failure leads to
    // AllocConsole.
    auto attach = (AttachConsoleFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AttachConsole");
    if (attach) {
        if (attach(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) return true;
    }
    return AllocConsole() != FALSE;
}

void attachConsoleOrExit() {
    if (attachConsole()) return;
    MessageBoxW(nullptr, L"Error: Could not allocate console.", L"tarvelink", MB_OK);
    exitLauncher(1);
}
