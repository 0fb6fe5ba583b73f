// Reading an executable image's headers: where the appended block starts, and what the setup-file
// builder checks before it cuts the image there.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pe_image.h"
#include "test_support.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;

// The NT headers start here, so e_lfanew holds 0x80 and the section table begins right after the
// 264 bytes of IMAGE_NT_HEADERS64, at 0x188.
constexpr uint32_t kPeOffset = 0x80;

// A 64-bit image written through the IMAGE_* structures: its sections given as raw-data offset and
// size in the order of the section table, their data from 0x400 on.
Bytes image(const std::vector<std::pair<uint32_t, uint32_t>>& sections, IMAGE_DATA_DIRECTORY certificate = {}) {
    // Every byte that no header overwrites holds 0x5A, so a field the reader takes from past the
    // headers is never zero by chance.
    Bytes bytes(0x600, 0x5A);
    IMAGE_DOS_HEADER dos{};
    dos.e_magic = IMAGE_DOS_SIGNATURE;
    dos.e_lfanew = kPeOffset;
    IMAGE_NT_HEADERS64 nt{};
    nt.Signature = IMAGE_NT_SIGNATURE;
    nt.FileHeader.NumberOfSections = static_cast<WORD>(sections.size());
    nt.FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER64);
    nt.OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    nt.OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY] = certificate;
    std::memcpy(bytes.data(), &dos, sizeof dos);
    std::memcpy(bytes.data() + kPeOffset, &nt, sizeof nt);
    for (size_t i = 0; i < sections.size(); ++i) {
        IMAGE_SECTION_HEADER section{};
        section.PointerToRawData = sections[i].first;
        section.SizeOfRawData = sections[i].second;
        // Each 40-byte section header follows the previous one directly; for kGood the two headers
        // fill 0x188 to 0x1D8.
        std::memcpy(bytes.data() + kPeOffset + sizeof nt + i * sizeof section, &section, sizeof section);
    }
    return bytes;
}

// The data ends at 0x500 + 0x80 = 0x580 (1408), which is where the block is expected to start.
const Bytes kGood = image({{0x400, 0x100}, {0x500, 0x80}});
constexpr uint64_t kSectionTable = kPeOffset + sizeof(IMAGE_NT_HEADERS64);

// The image is taken by value, so kGood stays unchanged for the other cases.
Bytes changed(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

// The same image with a 32-bit optional header, which puts the data directories 16 bytes earlier.
Bytes image32(IMAGE_DATA_DIRECTORY certificate) {
    Bytes bytes = image({{0x400, 0x100}});
    IMAGE_OPTIONAL_HEADER32 optional{};
    optional.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
    optional.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY] = certificate;
    // The optional header starts after the 4-byte signature and the 20-byte file header, at 0x98,
    // in both layouts.
    const size_t optionalAt = kPeOffset + 4 + sizeof(IMAGE_FILE_HEADER);
    IMAGE_SECTION_HEADER section{};
    section.PointerToRawData = 0x400;
    section.SizeOfRawData = 0x100;
    std::memcpy(bytes.data() + optionalAt, &optional, sizeof optional);
    // The 224-byte 32-bit optional header puts the section table at 0x178 instead of 0x188.
    std::memcpy(bytes.data() + optionalAt + sizeof optional, &section, sizeof section);
    // Only the low byte is written; the high byte is already 0 from the 64-bit value 0xF0.
    bytes[kPeOffset + 4 + offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader)] = sizeof optional;
    return bytes;
}

struct Case {
    const char* what;
    Bytes file;
    PeHeaderFault fault;
    // A fault case leaves end, laterSection and certificate at zero, since its layout is never
    // checked.
    uint64_t end = 0;
    uint32_t laterSection = 0;
    IMAGE_DATA_DIRECTORY certificate = {};
};

TEST(PeImage, LayoutAndFaultsOfTheHeaders) {
    const Case cases[] = {
        {"good image", kGood, PeHeaderFault::None, 0x580},
        {"no MZ", changed(kGood, [](Bytes& b) { b[1] = 'X'; }), PeHeaderFault::NoDosSignature},
        {"a short text, no MZ", Bytes{'t', 'e', 'x', 't'}, PeHeaderFault::NoDosSignature},
        {"no PE", changed(kGood, [](Bytes& b) { b[kPeOffset + 1] = 'X'; }), PeHeaderFault::NoPeSignature},
        {"zero sections", image({}), PeHeaderFault::NoSections},
        {"cut in the DOS header", Bytes(kGood.begin(), kGood.begin() + 40), PeHeaderFault::CutOff},
        {"PE header beyond the end", changed(kGood, [](Bytes& b) { b[60] = 0xF0, b[61] = 0x7F; }),
         PeHeaderFault::CutOff},
        {"cut in the file header", Bytes(kGood.begin(), kGood.begin() + kPeOffset + 10), PeHeaderFault::CutOff},
        {"cut in the section table", Bytes(kGood.begin(), kGood.begin() + kSectionTable + 60), PeHeaderFault::CutOff},
        // The launcher follows the last entry of the table; the builder refuses what would be cut off.
        {"sections out of order", image({{0x500, 0x80}, {0x400, 0x100}}), PeHeaderFault::None, 0x500, 1},
        {"empty section behind the last one's data", image({{0x400, 0x100}, {0x580, 0}, {0x500, 0x80}}),
         PeHeaderFault::None, 0x580},
        {"certificate table beyond the last section", image({{0x400, 0x100}}, {0x500, 0x20}), PeHeaderFault::None,
         0x500, 0, {0x500, 0x20}},
        {"32-bit image with a certificate table", image32({0x500, 0x20}), PeHeaderFault::None, 0x500, 0,
         {0x500, 0x20}},
        {"directory count without the certificate table",
         changed(image({{0x400, 0x100}}, {0x500, 0x20}),
                 [](Bytes& b) {
                     // A count of 4 leaves out directory entry 4, the certificate table, so its
                     // offset and size read as 0 even though the entry is filled in.
                     b[kPeOffset + 4 + sizeof(IMAGE_FILE_HEADER) + offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes)] = 4;
                 }),
         PeHeaderFault::None, 0x500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeLayout layout;
        // The text of the fault is produced only when the assertion fails, which is why
        // readPeLayout is called a second time there.
        ASSERT_EQ(readPeLayout(c.file, layout), c.fault) << peHeaderFaultText(readPeLayout(c.file, layout));
        if (c.fault != PeHeaderFault::None) continue;
        EXPECT_EQ(layout.end, c.end);
        // The table position is derived from the optional header size that was read, giving 0x188
        // for the 64-bit images and 0x178 for image32.
        const uint64_t table = kPeOffset + 4 + sizeof(IMAGE_FILE_HEADER) + layout.optionalHeaderSize;
        // For kGood this is 0x188 + 1 × 40 = 0x1B0, the second and last header.
        EXPECT_EQ(layout.lastSectionHeader, table + (layout.sectionCount - 1) * sizeof(IMAGE_SECTION_HEADER));
        EXPECT_EQ(layout.laterSection, c.laterSection);
        EXPECT_EQ(layout.certificateOffset, c.certificate.VirtualAddress);
        EXPECT_EQ(layout.certificateSize, c.certificate.Size);
    }
}

// The launcher reads a file's headers the same way: headers it cannot follow end it with the text of a
// block without its magic, never with a seek to a position made up from other bytes.
TEST(PeImage, LauncherEndsOnHeadersItCannotFollow) {
    const fs::path dir = freshDir("pe_image_launcher");
    std::string error;
    // The probe carries an empty description; only its seek-block step is used here.
    ASSERT_TRUE(mkmedia::writeSetupFile(binDir() / "error_probe.exe", {}, dir / "probe.exe", error)) << error;
    RunOptions options;
    options.environment[L"TMP"] = dir.wstring();
    options.environment[L"TEMP"] = dir.wstring();
    // A non-empty string is the decimal position the launcher must print: 1408 is 0x580, and 1280
    // is 0x500, taken from the last header rather than from the highest data. An empty string
    // means the launcher must end instead.
    const std::pair<const char*, Bytes> cases[] = {
        {"1408", kGood},
        {"1280", image({{0x500, 0x80}, {0x400, 0x100}})},
        {"", image({})},
        {"", changed(kGood, [](Bytes& b) { b[kPeOffset] = 'X'; })},
        {"", changed(kGood, [](Bytes& b) { b[0] = 'X'; })},
        {"", Bytes(kGood.begin(), kGood.begin() + kSectionTable + 60)},
    };
    for (const auto& [position, file] : cases) {
        SCOPED_TRACE(position);
        writeFile(dir / "image.bin", std::string(file.begin(), file.end()));
        const ProcessResult r = runProcess(dir / "probe.exe", L"quiet seek-block " + (dir / "image.bin").wstring(), options);
        // A non-empty position string marks a case the launcher can follow.
        if (*position) {
            EXPECT_EQ(r.exitCode, 0u);
            // The probe prints the position followed by a line feed, which standard output turns
            // into CR LF.
            EXPECT_EQ(r.out, std::string(position) + "\r\n");
        } else {
            EXPECT_EQ(r.exitCode, 1u);
            // rfind from position 0 succeeds only at 0, so this checks that standard error starts
            // with that text.
            EXPECT_EQ(r.err.rfind("Internal Error: magic", 0), 0u) << r.err;
        }
    }
}

}  // namespace
