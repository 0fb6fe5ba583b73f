// The temporary base folder: the manual directory when one was accepted, else the automatic choice.
#pragma once

#include <string>

// UTF-16 form of the temporary base: the manual directory when one was accepted, else the automatic
// choice, made at the first call of either getter. Empty when no folder is usable, unless
// `fatalWhenNone`, which then ends the process with message 1015.
std::wstring getTempBaseW(bool fatalWhenNone);
// The native log's folder: the temporary base in use, or nothing while none can be chosen.
std::wstring nativeLogFolder();
// 8-bit form of the same; no usable folder ends the process with message 1015.
std::string getTempBase();
// Whether the base in use comes from the automatic choice's relaxed pass.
bool isTempBaseRelaxed();
