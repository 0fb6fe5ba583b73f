// What the small probe programs share. A probe is built from the launcher's libraries (the files and
// the runtime search at least) and carries a block like a setup file; tests run it as a child process
// and read what it prints.
#pragma once

#include <windows.h>

#include <string>

#include "appended_block.h"
#include "command_line.h"
#include "launch_state.h"
#include "launcher_path.h"
#include "locale_selection.h"
#include "native_log.h"
#include "temp_base.h"

// The probe's arguments, split as the launcher splits its own, after its block was loaded as the
// launcher loads its own; its log goes where the launcher's goes.
inline ArgumentList probeArguments() {
    NativeLog::setFolderSource(nativeLogFolder);
    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments);
    loadAppendedDataBlock(launcherLongPath(), nullptr, chooseLauncherLanguage);
    return arguments;
}

// An ASCII argument as 8-bit text, each code unit becoming the byte of the same value.
inline std::string probeBytes(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) bytes += (char)c;
    return bytes;
}
