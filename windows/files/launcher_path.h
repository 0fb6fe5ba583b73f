// The launcher's own path and directory, computed once.
#pragma once

#include <string>

// The 8-bit path of the executable, ending in ".exe": the long path when the code page can hold it,
// else a short form.
const std::string& launcherPath();
// The long UTF-16 path of the executable.
const std::wstring& launcherLongPath();

// Which UTF-16 form of the launcher's directory a caller wants.
enum class DirectoryForm {
    Widened,  // the 8-bit directory converted back: survives a later conversion to 8 bits (VM options)
    Long,     // the directory of the long UTF-16 path
};
// The launcher's directory with a trailing backslash, 8-bit or in the UTF-16 form asked for.
const std::string& launcherDirectory();
const std::wstring& launcherDirectory(DirectoryForm form);
// The long form's directory, as launcherDirectory(DirectoryForm::Long).
std::wstring launcherLongDirectory();
