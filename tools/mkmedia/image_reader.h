// The launcher image as it goes into a setup file: cut where the launcher looks for its block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkmedia {

// Reads the launcher image and cuts it after the raw data of the last entry of its section table,
// where the launcher looks for its block. Fails (false, `error` set) when the file cannot be read or
// is no executable image, or when a section's data or a certificate table lies behind that point.
bool readLauncherImage(const std::filesystem::path& path, std::vector<uint8_t>& image, std::string& error);

}  // namespace mkmedia
