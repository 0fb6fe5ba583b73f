// Short names from the command interpreter.
#pragma once

#include <string>

// Asks cmd.exe for the short 8-bit form of `path`; "" when it gives no answer.
std::string shortNameViaShell(const std::wstring& path);
