// The headers of an executable image, as far as the launchers and the setup-file builder need them:
// where the raw data of the last entry of the section table ends, which is where the appended block
// starts. Portable C++ (the header needs no Windows headers), shared with mkmedia.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

enum class PeHeaderFault {
    None,
    NoDosSignature,  // the file does not start with "MZ"
    NoPeSignature,   // no "PE\0\0" where the DOS header points
    NoSections,      // an empty section table: there is no last section to follow
    CutOff,          // the file ends inside its headers or its section table
};

// The file header's machine values the builder names.
constexpr uint16_t kPeMachineX86 = 0x014C;
constexpr uint16_t kPeMachineX64 = 0x8664;
constexpr uint16_t kPeMachineArm64 = 0xAA64;
// The optional header's magic of a 64-bit (PE32+) image.
constexpr uint16_t kPeOptional64Magic = 0x20B;

struct PeLayout {
    uint32_t peOffset = 0;             // file offset of the "PE\0\0" signature
    uint16_t machine = 0;              // the processor the image is for (kPeMachine...)
    uint16_t optionalMagic = 0;        // 0x10B for a 32-bit image, kPeOptional64Magic; 0 without one
    uint16_t sectionCount = 0;
    uint16_t optionalHeaderSize = 0;
    uint64_t lastSectionHeader = 0;    // file offset of the last entry of the section table
    uint64_t headersEnd = 0;           // first byte after the section table
    uint32_t lastRawSize = 0;
    uint32_t lastRawOffset = 0;
    uint64_t end = 0;                  // first byte after the last section's raw data
    // The file header's symbol-table pointer and, right after it, the symbol count.
    uint64_t symbolTableField = 0;
    uint32_t symbolTable = 0;
    // 1-based number of an earlier section whose raw data ends after `end`; 0 when none does.
    uint32_t laterSection = 0;
    // The certificate table (its address is a file offset); size 0 when the image has none.
    uint32_t certificateOffset = 0;
    uint32_t certificateSize = 0;
};

// What is wrong with the headers, for messages and the log; empty for `None`.
const char* peHeaderFaultText(PeHeaderFault fault);

// Reads `size` bytes at file offset `offset` into `data`; false when the file holds fewer.
using PeReadAt = std::function<bool(uint64_t offset, void* data, size_t size)>;

// Reads the DOS header, the file and optional headers and the section table, and checks the
// signatures and the section count.
PeHeaderFault readPeLayout(const PeReadAt& readAt, PeLayout& layout);
// The same from a file held in memory.
PeHeaderFault readPeLayout(std::span<const uint8_t> file, PeLayout& layout);
