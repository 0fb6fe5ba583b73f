// The launchers' configured values and message texts, which a description starts from.
#pragma once

#include <string>

#include "media_description.h"

namespace mkmedia {

// The installer launcher's configured values and message texts, for the given product name.
// Entries 2002 and 2003 are not among them: they follow from the included files.
MediaDescription installerDefaults(const std::string& productName = "Demo Product");

// The uninstaller launcher's: where its values differ from the installer's, its own; check flag 0,
// only the messages 1000 to 1020, and no included files.
MediaDescription uninstallerDefaults(const std::string& productName = "Demo Product");

}  // namespace mkmedia
