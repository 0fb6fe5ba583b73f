/*
 * Reads whole files into byte vectors and turns filesystem failures into messages of the form
 * "cannot read PATH: reason". Both readWholeFile and regularFileProblem name the file through
 * resolvedPath, which shows the absolute, normalized path and falls back to the path as given when
 * it cannot be made absolute.
 */
#include "file_bytes.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace mkmedia {

namespace {

// The path as a message shows it: absolute, so that a relative one says where it was looked for.
std::string resolvedPath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return displayPath(ec ? path : absolute.lexically_normal());
}

}  // namespace

std::string systemReason() { return std::generic_category().message(errno); }

bool readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string* why) {
    // errno is cleared first, so a failure that sets no errno reports "read error" rather than a
    // reason left from an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.bad()) return true;
    }
    if (why) *why = "cannot read " + resolvedPath(path) + ": " + (errno ? systemReason() : "read error");
    return false;
}

std::string regularFileProblem(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) return "cannot read " + resolvedPath(path) + ": " + ec.message();
    if (status.type() == std::filesystem::file_type::not_found)
        return "cannot read " + resolvedPath(path) + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message();
    if (status.type() != std::filesystem::file_type::regular) return "cannot read " + resolvedPath(path) + ": not a file";
    return {};
}

std::string displayPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // u8string yields char8_t units; copying them one by one gives the same UTF-8 bytes in a plain
    // std::string.
    return std::string(text.begin(), text.end());
}

}  // namespace mkmedia
