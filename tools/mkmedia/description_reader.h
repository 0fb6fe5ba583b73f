// The text description of a setup file's block (format in README.md).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "media_description.h"

namespace mkmedia {

// Parses the text description (see README). Relative file paths are taken from `baseDir`.
// On failure returns false and sets `error` to a message that names the line ("line 7: ...").
// `warnings`, when given, receives what is accepted but likely a mistake (ids the launchers do not
// know), each naming its line.
bool parseDescription(const std::string& text, const std::filesystem::path& baseDir,
                      MediaDescription& out, std::string& error,
                      std::vector<std::string>* warnings = nullptr);

}  // namespace mkmedia
