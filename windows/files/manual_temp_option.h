// The "-temp" option: a temporary base folder given on the command line.
#pragma once

#include <string>

#include "launch_state.h"

// Handles the first "-temp" or "/temp" of an argument list: a usable folder after it becomes the
// base and both arguments stay; otherwise both are removed and the option is ignored.
void applyManualTempOption(ArgumentList& arguments);
bool manualTempDirAccepted();
// The accepted manual directory in both forms; empty when none was accepted.
const std::string& manualTempDir();
const std::wstring& manualTempDirW();
