// The names of included files, as entry 2003 lists them. Portable C++: the setup-file builder applies
// the same rule when it writes the list.
#pragma once

#include <string_view>

// Whether the launcher can extract a file of this name inside its temporary directory: a file name,
// or one folder, a backslash and a file name. No piece is empty or "..", and the name holds no ':'
// (a drive or a stream) and no '/'.
bool isSafeIncludedName(std::string_view name);
