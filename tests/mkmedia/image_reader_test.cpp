// Tests of the launcher image as it goes into a setup file, followed by the block.

#include "mkmedia_test_support.h"

#include <algorithm>

using namespace mkmedia_test;

namespace {

// A minimal executable image: headers, one section table entry and its raw data.
Bytes fakeImage(uint32_t rawOffset, uint32_t rawSize, size_t fileSize,
                uint32_t symbolTable = 0, uint32_t symbolCount = 0) {
    Bytes image(fileSize, 0x5A);
    std::fill(image.begin(), image.begin() + 128, 0);  // headers
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    image[0] = 'M';
    image[1] = 'Z';
    put32(60, 64);                 // PE header offset
    put32(64, 0x00004550);         // "PE\0\0"
    image[64 + 6] = 1;             // one section, no optional header
    put32(64 + 12, symbolTable);
    put32(64 + 16, symbolCount);
    put32(88 + 16, rawSize);       // section header at 64 + 24
    put32(88 + 20, rawOffset);
    return image;
}

// An image with a 64-bit optional header (16 data directories) and the sections given as raw-data
// offset and size, in the order of the section table; their data starts at 512.
Bytes peImage(const std::vector<std::pair<uint32_t, uint32_t>>& sections, size_t fileSize,
              std::pair<uint32_t, uint32_t> certificate = {0, 0}) {
    Bytes image(fileSize, 0x5A);
    std::fill(image.begin(), image.begin() + 512, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    constexpr size_t optionalHeader = 64 + 24, optionalHeaderSize = 112 + 16 * 8;
    image[0] = 'M';
    image[1] = 'Z';
    put32(60, 64);
    put32(64, 0x00004550);
    image[64 + 6] = static_cast<uint8_t>(sections.size());
    image[64 + 20] = optionalHeaderSize;
    image[optionalHeader] = 0x0B;  // PE32+
    image[optionalHeader + 1] = 0x02;
    put32(optionalHeader + 108, 16);
    put32(optionalHeader + 112 + 4 * 8, certificate.first);
    put32(optionalHeader + 112 + 4 * 8 + 4, certificate.second);
    for (size_t i = 0; i < sections.size(); ++i) {
        const size_t header = optionalHeader + optionalHeaderSize + 40 * i;
        put32(header + 16, sections[i].second);
        put32(header + 20, sections[i].first);
    }
    return image;
}

TEST(MkmediaSetupFile, ImageIsFollowedByTheBlock) {
    TempDir dir;
    mkmedia::MediaDescription d = mkmedia::installerDefaults();
    d.files.push_back({"a.jar", {}, {1, 2, 3}, true});
    Bytes block;
    std::string error;
    ASSERT_TRUE(mkmedia::buildBlock(d, block, error)) << error;

    struct Case {
        const char* what;
        Bytes image;
        Bytes expectedImage;  // what precedes the block; empty when writing must fail
    };
    const std::vector<Case> cases = {
        {"ends with its last section", fakeImage(128, 16, 144), fakeImage(128, 16, 144)},
        // Bytes behind the last section would hide the block from the launcher.
        {"has bytes after its last section", fakeImage(128, 16, 150), fakeImage(128, 16, 144)},
        // A symbol table that is cut off is no longer referred to.
        {"has a symbol table after its last section", fakeImage(128, 16, 150, 144, 2),
         fakeImage(128, 16, 144)},
        {"has a symbol table among its sections", fakeImage(128, 16, 150, 130, 2),
         fakeImage(128, 16, 144, 130, 2)},
        {"has a section beyond its end", fakeImage(128, 32, 150), {}},
        // A last section without raw data would put the block among the headers.
        {"has a last section without raw data", fakeImage(0, 0, 150), {}},
        {"has its sections in order", peImage({{0, 0}, {512, 16}, {528, 16}}, 550),
         peImage({{0, 0}, {512, 16}, {528, 16}}, 544)},
        // Cutting after the last entry of the section table would lose what lies behind it.
        {"has another section's data behind the last one's", peImage({{528, 16}, {512, 16}}, 544), {}},
        {"is signed", peImage({{512, 16}}, 544, {528, 16}), {}},
        {"is not an executable", Bytes(200, 'x'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = dir.write("launcher.exe", c.image);
        const auto output = dir.path() / "setup.exe";
        std::filesystem::remove(output);
        const bool written = mkmedia::writeSetupFile(image, d, output, error);
        if (c.expectedImage.empty()) {
            EXPECT_FALSE(written);
            EXPECT_NE(error.find("launcher.exe"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(written) << error;
        Bytes expected = c.expectedImage;
        expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_EQ(readFile(output), expected);
    }

    EXPECT_FALSE(mkmedia::writeSetupFile(dir.path() / "none.exe", d, dir.path() / "o.exe", error));
    EXPECT_NE(error.find("none.exe"), std::string::npos) << error;
}

}  // namespace
