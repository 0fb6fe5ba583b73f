#include "pe_image.h"

#include <cstring>
#include <vector>

#include "little_endian.h"

namespace {

// Field offsets of the executable format, so that the reader builds without Windows headers (the
// setup-file builder also runs on Linux). All values are little-endian.
constexpr uint16_t kDosSignature = 0x5A4D;       // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;    // "PE\0\0"
constexpr uint64_t kDosPeOffsetField = 0x3C;
constexpr uint64_t kFileHeaderSize = 20;
constexpr uint64_t kMachineField = 0;            // within the file header
constexpr uint64_t kSectionCountField = 2;
constexpr uint64_t kSymbolTableField = 8;
constexpr uint64_t kOptionalHeaderSizeField = 16;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kRawSizeField = 16;           // within a section header
constexpr uint64_t kRawOffsetField = 20;
constexpr uint16_t kOptional32Magic = 0x10B;
constexpr uint16_t kOptional64Magic = kPeOptional64Magic;
// Where the data directories begin in the 32-bit and 64-bit optional headers (the count of
// directories is the four bytes before them); each directory is an address and a size.
constexpr size_t kDirectories32 = 96;
constexpr size_t kDirectories64 = 112;
constexpr uint32_t kCertificateDirectory = 4;

bool readValue(const PeReadAt& readAt, uint64_t offset, int count, uint32_t& value) {
    uint8_t bytes[4] = {};
    if (!readAt(offset, bytes, static_cast<size_t>(count))) return false;
    value = readLittleEndian(bytes, count);
    return true;
}

// The certificate table's address (a file offset) and size, when the optional header is long enough
// to hold its directory and says it has it.
void certificateTable(const std::vector<uint8_t>& optional, PeLayout& layout) {
    if (optional.size() < 2) return;
    const uint32_t magic = readLittleEndian(optional.data(), 2);
    const size_t directories = magic == kOptional64Magic   ? kDirectories64
                               : magic == kOptional32Magic ? kDirectories32
                                                           : 0;
    const size_t entry = directories + 8 * kCertificateDirectory;
    if (directories == 0 || optional.size() < entry + 8) return;
    if (readLittleEndian(optional.data() + directories - 4, 4) <= kCertificateDirectory) return;
    layout.certificateOffset = readLittleEndian(optional.data() + entry, 4);
    layout.certificateSize = readLittleEndian(optional.data() + entry + 4, 4);
}

}  // namespace

const char* peHeaderFaultText(PeHeaderFault fault) {
    switch (fault) {
        case PeHeaderFault::None: return "";
        case PeHeaderFault::NoDosSignature: return "not a Windows executable";
        case PeHeaderFault::NoPeSignature: return "not a Windows executable (no PE header)";
        case PeHeaderFault::NoSections: return "the section table is empty";
        case PeHeaderFault::CutOff: return "the headers or the section table are cut off";
    }
    return "";
}

PeHeaderFault readPeLayout(const PeReadAt& readAt, PeLayout& layout) {
    layout = PeLayout{};
    uint32_t value = 0;
    // A file that does not start with the signature is no image, however short it is.
    if (!readValue(readAt, 0, 2, value)) return PeHeaderFault::CutOff;
    if (value != kDosSignature) return PeHeaderFault::NoDosSignature;
    if (!readValue(readAt, kDosPeOffsetField, 4, layout.peOffset)) return PeHeaderFault::CutOff;

    if (!readValue(readAt, layout.peOffset, 4, value)) return PeHeaderFault::CutOff;
    if (value != kPeSignature) return PeHeaderFault::NoPeSignature;
    const uint64_t fileHeaderOffset = uint64_t{layout.peOffset} + 4;
    std::vector<uint8_t> file(kFileHeaderSize);
    if (!readAt(fileHeaderOffset, file.data(), file.size())) return PeHeaderFault::CutOff;
    layout.machine = static_cast<uint16_t>(readLittleEndian(file.data() + kMachineField, 2));
    layout.sectionCount = static_cast<uint16_t>(readLittleEndian(file.data() + kSectionCountField, 2));
    layout.optionalHeaderSize = static_cast<uint16_t>(readLittleEndian(file.data() + kOptionalHeaderSizeField, 2));
    layout.symbolTableField = fileHeaderOffset + kSymbolTableField;
    layout.symbolTable = readLittleEndian(file.data() + kSymbolTableField, 4);
    if (layout.sectionCount == 0) return PeHeaderFault::NoSections;

    const uint64_t optionalOffset = fileHeaderOffset + kFileHeaderSize;
    std::vector<uint8_t> optional(layout.optionalHeaderSize);
    std::vector<uint8_t> sections(layout.sectionCount * kSectionHeaderSize);
    const uint64_t tableOffset = optionalOffset + optional.size();
    if (!readAt(optionalOffset, optional.data(), optional.size()) ||
        !readAt(tableOffset, sections.data(), sections.size())) {
        return PeHeaderFault::CutOff;
    }

    const auto rawSize = [&](size_t index) { return readLittleEndian(&sections[index * kSectionHeaderSize + kRawSizeField], 4); };
    const auto rawOffset = [&](size_t index) { return readLittleEndian(&sections[index * kSectionHeaderSize + kRawOffsetField], 4); };
    const size_t last = layout.sectionCount - 1u;
    layout.lastSectionHeader = tableOffset + last * kSectionHeaderSize;
    layout.headersEnd = layout.lastSectionHeader + kSectionHeaderSize;
    layout.lastRawSize = rawSize(last);
    layout.lastRawOffset = rawOffset(last);
    layout.end = uint64_t{layout.lastRawOffset} + layout.lastRawSize;
    for (size_t index = 0; index < last; ++index) {
        if (rawSize(index) != 0 && uint64_t{rawOffset(index)} + rawSize(index) > layout.end) {
            layout.laterSection = static_cast<uint32_t>(index + 1);
            break;
        }
    }
    if (optional.size() >= 2) layout.optionalMagic = static_cast<uint16_t>(readLittleEndian(optional.data(), 2));
    certificateTable(optional, layout);
    return PeHeaderFault::None;
}

PeHeaderFault readPeLayout(std::span<const uint8_t> file, PeLayout& layout) {
    return readPeLayout(
        [file](uint64_t offset, void* data, size_t size) {
            if (offset > file.size() || size > file.size() - offset) return false;
            if (size != 0) std::memcpy(data, file.data() + offset, size);
            return true;
        },
        layout);
}
