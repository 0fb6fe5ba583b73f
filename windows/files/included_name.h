// Whether a name taken from a setup file or an archive stays inside the folder it is written to, and
// the names of included files, as entry 2003 lists them. Portable C++: the setup-file builder applies
// the same rule when it writes the list.
#pragma once

#include <string_view>

// Whether a relative name stays inside its folder, at any depth: not empty, no leading '\' or '/',
// no ':' (a drive or a stream) and no ".." piece between separators ('\' and '/'); and written as it
// reads: no piece names a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$,
// with any extension, in any case) or ends in a dot or a space, which Windows would drop.
bool staysInsideFolder(std::string_view name);

// Whether Windows refuses this character in a file or folder name: '<', '>', '"', '|', '?', '*' and
// the control characters 1 to 31 (':' and the separators are the path's, see staysInsideFolder).
bool windowsRefusesInName(char c);

// Whether the launcher can extract a file of this name inside its temporary directory: a name that
// stays inside its folder and is a file name, or one folder, a backslash and a file name, with no
// empty piece and no '/'.
bool isSafeIncludedName(std::string_view name);
