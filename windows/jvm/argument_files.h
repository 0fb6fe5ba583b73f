// "@file" arguments among the VM options, expanded by the loaded runtime's jli.dll.
#pragma once

#include "vm_options.h"

// Lets the loaded runtime's jli.dll expand "@file" options; the list stays as it is without one.
void expandArgumentFiles(VmOptionList& options);
