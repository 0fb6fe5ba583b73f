#include "pe_image.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// A data directory of the optional header, when the header is long enough to hold it and says it has it.
template <typename OptionalHeader>
IMAGE_DATA_DIRECTORY dataDirectory(const std::vector<uint8_t>& optional, uint32_t index) {
    OptionalHeader header{};
    const size_t entryEnd = offsetof(OptionalHeader, DataDirectory) + sizeof(IMAGE_DATA_DIRECTORY) * (index + 1);
    if (optional.size() < entryEnd) return {};
    std::memcpy(&header, optional.data(), std::min(optional.size(), sizeof header));
    return header.NumberOfRvaAndSizes > index ? header.DataDirectory[index] : IMAGE_DATA_DIRECTORY{};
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
    IMAGE_DOS_HEADER dos;
    if (!readAt(0, &dos, sizeof dos)) return PeHeaderFault::CutOff;
    if (dos.e_magic != IMAGE_DOS_SIGNATURE) return PeHeaderFault::NoDosSignature;
    layout.peOffset = static_cast<uint32_t>(dos.e_lfanew);

    DWORD signature = 0;
    IMAGE_FILE_HEADER file;
    if (!readAt(layout.peOffset, &signature, sizeof signature)) return PeHeaderFault::CutOff;
    if (signature != IMAGE_NT_SIGNATURE) return PeHeaderFault::NoPeSignature;
    const uint64_t fileHeaderOffset = uint64_t{layout.peOffset} + sizeof signature;
    if (!readAt(fileHeaderOffset, &file, sizeof file)) return PeHeaderFault::CutOff;
    layout.sectionCount = file.NumberOfSections;
    layout.optionalHeaderSize = file.SizeOfOptionalHeader;
    layout.symbolTableField = fileHeaderOffset + offsetof(IMAGE_FILE_HEADER, PointerToSymbolTable);
    layout.symbolTable = file.PointerToSymbolTable;
    if (layout.sectionCount == 0) return PeHeaderFault::NoSections;

    const uint64_t optionalOffset = fileHeaderOffset + sizeof file;
    std::vector<uint8_t> optional(layout.optionalHeaderSize);
    std::vector<IMAGE_SECTION_HEADER> sections(layout.sectionCount);
    const uint64_t tableOffset = optionalOffset + optional.size();
    if (!readAt(optionalOffset, optional.data(), optional.size()) ||
        !readAt(tableOffset, sections.data(), sections.size() * sizeof(IMAGE_SECTION_HEADER))) {
        return PeHeaderFault::CutOff;
    }

    const IMAGE_SECTION_HEADER& last = sections.back();
    layout.lastSectionHeader = tableOffset + (sections.size() - 1) * sizeof(IMAGE_SECTION_HEADER);
    layout.headersEnd = layout.lastSectionHeader + sizeof(IMAGE_SECTION_HEADER);
    layout.lastRawSize = last.SizeOfRawData;
    layout.lastRawOffset = last.PointerToRawData;
    layout.end = uint64_t{last.PointerToRawData} + last.SizeOfRawData;
    for (size_t index = 0; index + 1 < sections.size(); ++index) {
        const IMAGE_SECTION_HEADER& section = sections[index];
        if (section.SizeOfRawData != 0 && uint64_t{section.PointerToRawData} + section.SizeOfRawData > layout.end) {
            layout.laterSection = static_cast<uint32_t>(index + 1);
            break;
        }
    }

    WORD magic = 0;
    if (optional.size() >= sizeof magic) std::memcpy(&magic, optional.data(), sizeof magic);
    const IMAGE_DATA_DIRECTORY certificate =
        magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC   ? dataDirectory<IMAGE_OPTIONAL_HEADER64>(optional, IMAGE_DIRECTORY_ENTRY_SECURITY)
        : magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC ? dataDirectory<IMAGE_OPTIONAL_HEADER32>(optional, IMAGE_DIRECTORY_ENTRY_SECURITY)
                                                 : IMAGE_DATA_DIRECTORY{};
    layout.certificateOffset = certificate.VirtualAddress;
    layout.certificateSize = certificate.Size;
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
