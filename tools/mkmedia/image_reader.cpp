#include "image_reader.h"

#include <algorithm>
#include <cstddef>

#include "file_bytes.h"
#include "pe_image.h"

namespace mkmedia {

namespace {

// The launcher looks for its block right after the raw data of the last entry of the section
// table, so the image is cut there: a symbol table or signature behind it would hide the block.
bool imageLayout(const std::vector<uint8_t>& image, PeLayout& layout, std::string& why) {
    const PeHeaderFault fault = readPeLayout(image, layout);
    if (fault != PeHeaderFault::None) {
        why = peHeaderFaultText(fault);
        return false;
    }
    if (layout.end > image.size()) {
        why = "the last section ends after the end of the file";
        return false;
    }
    // A last section without raw data (uninitialized data) would put the block among the headers.
    if (layout.end < layout.headersEnd) {
        why = "the last section's data ends inside the headers";
        return false;
    }
    // What lies behind that point is cut off: no other section's data and no signature may be there.
    if (layout.laterSection != 0) {
        why = "the data of section " + std::to_string(layout.laterSection) + " lies after the last section's";
        return false;
    }
    if (layout.certificateSize != 0 && uint64_t{layout.certificateOffset} + layout.certificateSize > layout.end) {
        why = "its certificate table lies after the last section; sign the setup file, not the launcher image";
        return false;
    }
    return true;
}

}  // namespace

bool readLauncherImage(const std::filesystem::path& path, std::vector<uint8_t>& image, std::string& error) {
    if (!readWholeFile(path, image, &error)) {
        error = "launcher image: " + error;
        return false;
    }
    PeLayout layout;
    std::string why;
    if (!imageLayout(image, layout, why)) {
        error = "launcher image '" + displayPath(path) + "': " + why;
        return false;
    }
    image.resize(static_cast<size_t>(layout.end));
    // A symbol table is among the bytes cut off; its header fields (pointer and count) would point
    // into the block.
    if (layout.symbolTable >= layout.end) {
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(layout.symbolTableField), 8, uint8_t{0});
    }
    return true;
}

}  // namespace mkmedia
