// Paths between UTF-16 and the 8-bit code page of the file functions.
#pragma once

#include <windows.h>

#include <string>

// The code page of the file functions: OEM when they are switched to OEM, else ANSI.
UINT filePathCodePage();
// UTF-16 to the file functions' code page, without best-fit mapping and with "?" for what the code page
// lacks; `lossless` tells whether every character survived. Empty or failed conversions give "" and loss.
std::string toAnsiPath(const std::wstring& path, bool* lossless = nullptr);
// The reverse: an 8-bit path in the file functions' code page as UTF-16.
std::wstring fromAnsiPath(const std::string& path);
// 8-bit text widened byte by byte, each byte becoming the code unit of the same value.
std::wstring widenBytes(const std::string& text);
