// Tests of the block writer: the block's bytes, its CRC-32 and the files it refuses.

#include "mkmedia_test_support.h"

#include <random>

using namespace mkmedia_test;

namespace {

TEST(MkmediaBlock, TinyBlockHasExactLayout) {
    const Bytes contentStart = {
        // configuration: 3 entries, the two last derived from the included files
        3, 0, 0, 0,
        0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'a', 'b',
        0xD2, 0x07, 0, 0, 1, 0, 0, 0, '2',
        0xD3, 0x07, 0, 0, 5, 0, 0, 0, 'u', '\\', 'x', ';', 'e',
        // messages
        1, 0, 0, 0,
        9, 0, 0, 0, 4, 0, 0, 0, 'h', 0, 'i', 0,
        // language blocks
        1, 0, 0, 0,
        2, 0, 0, 0, 'd', 'e',
        1, 0, 0, 0,
        9, 0, 0, 0, 2, 0, 0, 0, 0xE4, 0,
        // included files, scrambled
        3, 0, 0, 0, 0, 0, 0, 0, 0xA7, 0x00, 0xE6,
        0, 0, 0, 0, 0, 0, 0, 0,
        // installer data section, big-endian, up to the data file's length
        0xE8, 0xE4, 0x13, 0xD5,
        0, 0, 0, 1,
        0, 1, 'd',
        0, 0, 0, 0, 0, 0, 0,
    };
    // The data file's size decides whether the block needs padding.
    const std::vector<std::pair<Bytes, size_t>> cases = {{{1, 2, 3}, 144}, {{1, 2}, 136}};
    for (const auto& [data, blockSize] : cases) {
        SCOPED_TRACE(blockSize);
        mkmedia::MediaDescription d;
        d.checkFlag = 0x0A0B0C0D;
        d.config = {{-2, "ab"}};
        d.messages = {{9, u"hi"}};
        d.languages = {{"de", {{9, u"\u00e4"}}}};
        d.files.push_back({"u\\x", {}, {0x00, 0xA7, 0x41}, true});
        d.files.push_back({"e", {}, {}, true});
        d.dataFiles.push_back({"d", {}, data, true});

        Bytes content = contentStart;
        content.push_back(static_cast<uint8_t>(data.size()));
        content.insert(content.end(), data.begin(), data.end());
        const uint32_t crc = zlibCrc(content.data(), content.size());
        Bytes expected = {
            0xD5, 0x13, 0xE4, 0xE8,                           // magic
            0x0D, 0x0C, 0x0B, 0x0A,                           // check flag
            static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
            static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24),
            static_cast<uint8_t>(content.size()), 0, 0, 0, 0, 0, 0, 0,  // length
        };
        expected.insert(expected.end(), content.begin(), content.end());
        expected.resize(blockSize, 0);

        Bytes block;
        std::string error;
        ASSERT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
        EXPECT_EQ(block, expected);
    }
}

TEST(MkmediaBlock, CrcMatchesZlib) {
    const std::string check = "123456789";
    const auto* digits = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(mkmedia::crc32(digits, check.size()), 0xCBF43926u);
    EXPECT_EQ(mkmedia::crc32(nullptr, 0), 0u);

    Bytes data(5000);
    std::mt19937 random(7);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    const uint32_t whole = zlibCrc(data.data(), data.size());
    EXPECT_EQ(mkmedia::crc32(data.data(), data.size()), whole);
    // Continued over two pieces, as when a file is read in chunks.
    EXPECT_EQ(mkmedia::crc32(data.data() + 1234, data.size() - 1234,
                             mkmedia::crc32(data.data(), 1234)),
              whole);

    // The header's CRC covers exactly the content: not the header, not the padding.
    mkmedia::MediaDescription d = mkmedia::installerDefaults("Acme");
    d.files.push_back({"a.jar", {}, data, true});
    Bytes block;
    std::string error;
    ASSERT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
    DecodedBlock decoded;
    ASSERT_TRUE(BlockReader(block).decode(decoded));
    EXPECT_EQ(decoded.crc, zlibCrc(block.data() + 20, static_cast<size_t>(decoded.length)));
}

TEST(MkmediaBlock, UnreadableOrRepeatedFilesFail) {
    const std::vector<std::pair<const char*, mkmedia::MediaDescription>> cases = [] {
        mkmedia::MediaDescription missing;
        missing.files.push_back({"a.jar", "/no/such/file.jar", {}, false});
        mkmedia::MediaDescription repeated;
        repeated.files.push_back({"a.jar", {}, {1}, true});
        repeated.files.push_back({"a.jar", {}, {2}, true});
        mkmedia::MediaDescription repeatedData;
        repeatedData.dataFiles.push_back({"p", {}, {1}, true});
        repeatedData.dataFiles.push_back({"p", {}, {2}, true});
        return std::vector<std::pair<const char*, mkmedia::MediaDescription>>{
            {"file.jar", missing}, {"repeats", repeated}, {"repeats", repeatedData}};
    }();
    for (const auto& [expectedText, d] : cases) {
        Bytes block;
        std::string error;
        EXPECT_FALSE(mkmedia::buildBlock(d, block, error));
        EXPECT_NE(error.find(expectedText), std::string::npos) << error;
    }
}

// The names the launcher cannot extract inside its temporary directory are refused by name; a list of
// entry 2003 that the description gives itself is written as it stands.
TEST(MkmediaBlock, IncludedFileNamesTheLauncherRefusesFail) {
    const std::string refused[] = {"",          "..",          "..\\evil.txt", "sub\\..",     "sub\\",
                                   "\\evil.txt", "C:\\evil.txt", "a:evil.txt",   "/evil.txt",   "sub/evil.txt",
                                   "a\\b\\c.txt", "COM1",       "user\\LPT1",   "aux.txt",     "a..\\b..",
                                   "lib \\a.jar"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        mkmedia::MediaDescription d;
        d.files.push_back({"ok.jar", {}, {1}, true});
        d.files.push_back({name, {}, {2}, true});
        Bytes block;
        std::string error;
        EXPECT_FALSE(mkmedia::buildBlock(d, block, error));
        EXPECT_NE(error.find("included file name '" + name + "' cannot be extracted"), std::string::npos) << error;
        mkmedia::setConfig(d, ConfigId::IncludedFileNames, "ok.jar;" + name);
        EXPECT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
    }
    for (const char* name : {"a.jar", "user\\lib one.jar", "..a", "a..b\\..c", ".x\\.y", "COM10.jar"}) {
        SCOPED_TRACE(name);
        mkmedia::MediaDescription d;
        d.files.push_back({name, {}, {1}, true});
        Bytes block;
        std::string error;
        EXPECT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
    }
}

}  // namespace
