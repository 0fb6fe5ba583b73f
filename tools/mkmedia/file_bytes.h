// Whole files read into memory, and paths as they appear in messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkmedia {

// False when the file cannot be read; `why`, when given, then says the resolved path and the
// system's reason.
bool readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string* why = nullptr);

// Why `path` cannot be read as a file ("cannot read /full/path: No such file or directory"); empty
// when it is a regular file.
std::string regularFileProblem(const std::filesystem::path& path);

// The path as UTF-8, for error messages.
std::string displayPath(const std::filesystem::path& path);

// The system's reason for the last failed file operation (errno).
std::string systemReason();

}  // namespace mkmedia
