// The text description of a setup file's block (format in README.md).
#pragma once

#include <filesystem>
#include <string>

#include "media_description.h"

namespace mkmedia {

// Parses the text description (see README). Relative file paths are taken from `baseDir`.
// On failure returns false and sets `error` to a message that names the line ("line 7: ...").
bool parseDescription(const std::string& text, const std::filesystem::path& baseDir,
                      MediaDescription& out, std::string& error);

}  // namespace mkmedia
