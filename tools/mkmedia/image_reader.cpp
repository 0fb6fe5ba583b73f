#include "image_reader.h"

#include <algorithm>
#include <cstddef>

#include "file_bytes.h"

namespace mkmedia {

namespace {

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kCertificateDirectory = 4;

uint32_t readLE32(const std::vector<uint8_t>& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The launcher looks for its block right after the raw data of the last entry of the section
// table, so the image is cut there: a symbol table or signature behind it would hide the block.
bool imageEnd(const std::vector<uint8_t>& image, size_t& end, std::string& why) {
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') {
        why = "not a Windows executable";
        return false;
    }
    const size_t peOffset = readLE32(image, 60);
    if (peOffset > image.size() || image.size() - peOffset < 24 ||
        readLE32(image, peOffset) != 0x00004550) {  // "PE\0\0"
        why = "not a Windows executable (no PE header)";
        return false;
    }
    const size_t sections = image[peOffset + 6] | image[peOffset + 7] << 8;
    const size_t optionalHeaderSize = image[peOffset + 20] | image[peOffset + 21] << 8;
    const size_t tableEnd = peOffset + 24 + optionalHeaderSize + 40 * sections;
    if (sections == 0 || tableEnd > image.size()) {
        why = "the section table is missing or cut off";
        return false;
    }
    const size_t lastHeader = tableEnd - 40;
    const uint64_t rawSize = readLE32(image, lastHeader + 16);
    const uint64_t rawOffset = readLE32(image, lastHeader + 20);
    if (rawOffset + rawSize > image.size()) {
        why = "the last section ends after the end of the file";
        return false;
    }
    end = static_cast<size_t>(rawOffset + rawSize);
    // What lies behind that point is cut off: no other section's data and no signature may be there.
    const size_t tableStart = peOffset + 24 + optionalHeaderSize;
    for (size_t index = 0; index + 1 < sections; ++index) {
        const size_t header = tableStart + 40 * index;
        const uint64_t size = readLE32(image, header + 16);
        if (size != 0 && readLE32(image, header + 20) + size > end) {
            why = "the data of section " + std::to_string(index + 1) + " lies after the last section's";
            return false;
        }
    }
    const size_t optionalHeader = peOffset + 24;
    const uint16_t magic = optionalHeaderSize >= 2 ? image[optionalHeader] | image[optionalHeader + 1] << 8 : 0;
    // The certificate table is data directory 4; its address is a file offset.
    const size_t directories = magic == kPe32PlusMagic ? 112 : magic == kPe32Magic ? 96 : 0;
    const size_t certificateEntry = directories + 8 * kCertificateDirectory;
    if (directories != 0 && certificateEntry + 8 <= optionalHeaderSize &&
        readLE32(image, optionalHeader + directories - 4) > kCertificateDirectory) {
        const uint64_t offset = readLE32(image, optionalHeader + certificateEntry);
        const uint64_t size = readLE32(image, optionalHeader + certificateEntry + 4);
        if (size != 0 && offset + size > end) {
            why = "its certificate table lies after the last section; sign the setup file, not the launcher image";
            return false;
        }
    }
    return true;
}

}  // namespace

bool readLauncherImage(const std::filesystem::path& path, std::vector<uint8_t>& image, std::string& error) {
    if (!readWholeFile(path, image)) {
        error = "cannot read launcher image '" + displayPath(path) + "'";
        return false;
    }
    size_t end = 0;
    std::string why;
    if (!imageEnd(image, end, why)) {
        error = "launcher image '" + displayPath(path) + "': " + why;
        return false;
    }
    image.resize(end);
    // A symbol table is among the bytes cut off; its header fields would point into the block.
    const size_t fileHeader = readLE32(image, 60) + 4;
    if (readLE32(image, fileHeader + 8) >= end) {
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(fileHeader + 8), 8, uint8_t{0});
    }
    return true;
}

}  // namespace mkmedia
