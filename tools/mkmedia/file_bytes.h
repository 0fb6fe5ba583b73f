// Whole files read into memory, and paths as they appear in messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkmedia {

bool readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

// The path as UTF-8, for error messages.
std::string displayPath(const std::filesystem::path& path);

}  // namespace mkmedia
