#include "setup_file.h"

#include <cerrno>
#include <fstream>
#include <vector>
#include <system_error>

#include "block_writer.h"
#include "blocked_runtime.h"
#include "file_bytes.h"
#include "image_reader.h"

namespace mkmedia {

namespace {

// The output must not be a file the setup file is made from: it is truncated before it is written,
// and the launcher image would be lost.
bool outputIsAnInput(const std::filesystem::path& launcherImage, const MediaDescription& d,
                     const std::filesystem::path& output, std::string& error) {
    std::vector<std::filesystem::path> inputs{launcherImage};
    // (a file whose bytes were made from its source, the rewritten runtime, still names it)
    for (const IncludedFile& file : d.files) inputs.push_back(file.source);
    for (const DataFile& file : d.dataFiles)
        if (!file.useBytes) inputs.push_back(file.source);
    for (const std::filesystem::path& input : inputs) {
        std::error_code ec;
        if (input.empty() || !std::filesystem::equivalent(input, output, ec)) continue;
        error = "the output '" + displayPath(output) + "' is the input '" + displayPath(input) +
                "': it would be overwritten";
        return true;
    }
    return false;
}

}  // namespace

bool writeSetupFile(const std::filesystem::path& launcherImage, const MediaDescription& d,
                    const std::filesystem::path& output, std::string& error) {
    if (outputIsAnInput(launcherImage, d, output, error)) return false;
    std::vector<uint8_t> image;
    if (!readLauncherImage(launcherImage, image, error)) return false;

    MediaDescription carried = d;
    if (!blockIncludedRuntime(carried, error)) return false;
    std::vector<uint8_t> block;
    if (!buildBlock(carried, block, error)) return false;

    errno = 0;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size()));
        out.close();
    }
    if (!out) {
        error = "cannot write '" + displayPath(output) + "': " + (errno ? systemReason() : "write error");
        std::error_code ec;
        std::filesystem::remove(output, ec);
        return false;
    }
    return true;
}

}  // namespace mkmedia
