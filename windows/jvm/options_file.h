// VM options files and option lines: "-include-options", the class path lines and plain options.
#pragma once

#include <cstdio>
#include <string>

#include "launch_state.h"
#include "owned_handles.h"
#include "vm_options.h"

// Each token is one line, except that "-include-options" takes the token after it along.
void addOptionTokens(const ArgumentList& tokens, VmOptionList& options, ClassPathEdits& edits);
// One option line; `baseFile` is the options file it came from (relative includes count from its
// directory), or nullptr for the launcher's directory.
void addOptionLine(const std::wstring& line, const wchar_t* baseFile, VmOptionList& options, ClassPathEdits& edits);
// Reads every line of an open VM options file.
void readVmOptionsFile(FILE* file, const wchar_t* path, VmOptionList& options, ClassPathEdits& edits);
// The options file beside the executable (setup.vmoptions, then setup.exe.vmoptions), or none.
OwnedStdioFile findDefaultVmOptionsFile();
