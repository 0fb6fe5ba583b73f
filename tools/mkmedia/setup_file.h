// A setup file: the launcher image followed by the block.
#pragma once

#include <filesystem>
#include <string>

#include "media_description.h"

namespace mkmedia {

// Copies the launcher image to `output` and appends the block, with the included runtime rewritten
// as blocked gzip unless the description keeps it as it is.
bool writeSetupFile(const std::filesystem::path& launcherImage, const MediaDescription& d,
                    const std::filesystem::path& output, std::string& error);

}  // namespace mkmedia
