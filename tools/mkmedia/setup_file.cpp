#include "setup_file.h"

#include <fstream>
#include <system_error>

#include "block_writer.h"
#include "file_bytes.h"
#include "image_reader.h"

namespace mkmedia {

bool writeSetupFile(const std::filesystem::path& launcherImage, const MediaDescription& d,
                    const std::filesystem::path& output, std::string& error) {
    std::vector<uint8_t> image;
    if (!readLauncherImage(launcherImage, image, error)) return false;

    std::vector<uint8_t> block;
    if (!buildBlock(d, block, error)) return false;

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size()));
        out.close();
    }
    if (!out) {
        error = "cannot write '" + displayPath(output) + "'";
        std::error_code ec;
        std::filesystem::remove(output, ec);
        return false;
    }
    return true;
}

}  // namespace mkmedia
