// Tests of the setup-file builder: block bytes, description parsing and the written setup file.

#include "mkmedia.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;
using ConfigList = std::vector<std::pair<int32_t, std::string>>;
using MessageList = std::vector<std::pair<int32_t, std::u16string>>;

// A folder of fixture files, removed when the test ends.
class TempDir {
public:
    // Names the folder after two draws of std::random_device, so tests that run at the same time
    // get different folders; create_directories also makes any missing parents.
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("mkmedia_test_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    // Removes the folder through the error_code overload, so a failed removal stays silent instead
    // of throwing from the destructor.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    // Writes or overwrites a file under the folder in binary mode and returns its full path.
    // std::ofstream makes no folders, so a name with a subfolder needs that subfolder to exist
    // already.
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
        const auto file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    // Copies the text's chars byte for byte, with no line-ending conversion.
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        return write(name, Bytes(text.begin(), text.end()));
    }

private:
    std::filesystem::path path_;
};

// Reads the whole file in binary mode; a file that cannot be opened yields an empty vector.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reference CRC from zlib: crc32(0, Z_NULL, 0) gives the initial value, and the data is folded
// into it. The size is narrowed to uInt, which the fixtures here stay well below.
uint32_t zlibCrc(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// Reads a block back the way the launcher and the Java side do; fails the test on any
// inconsistency of counts and lengths.
struct DecodedBlock {
    uint32_t checkFlag = 0;
    uint32_t crc = 0;
    // Content length from the header's 8-byte field; the content starts at byte 20, after the
    // magic, the check flag, the CRC and this field.
    uint64_t length = 0;
    ConfigList config;
    MessageList messages;
    std::vector<std::pair<std::string, MessageList>> languages;
    std::vector<Bytes> files;  // descrambled
    // Installer data section entries as name and bytes, in block order.
    std::vector<std::pair<std::string, Bytes>> dataFiles;
};

// Reads the block front to back through take(). After the first short read ok_ stays false and
// every later read yields nothing, so counts read as 0, every loop ends, and decode reports the
// position reached.
class BlockReader {
public:
    // Keeps only a reference, so the block must outlive the reader; every use in this file builds
    // and decodes within one statement.
    explicit BlockReader(const Bytes& block) : b_(block) {}

    ::testing::AssertionResult decode(DecodedBlock& out) {
        // The header is little-endian: magic, check flag, CRC and 8-byte length, 20 bytes in all.
        if (u32() != 0xE8E413D5) return fail("magic");
        out.checkFlag = u32();
        out.crc = u32();
        out.length = u64();
        // Configuration entries: a count, then per entry an id taken as signed 32-bit and a byte
        // text with a 32-bit length.
        for (uint32_t n = u32(); n > 0 && ok_; --n) {
            const auto id = static_cast<int32_t>(u32());
            const Bytes text = take(u32());
            out.config.emplace_back(id, std::string(text.begin(), text.end()));
        }
        out.messages = messages();
        for (uint32_t n = u32(); n > 0 && ok_; --n) {
            const Bytes code = take(u32());
            // Each language block is a byte-text code followed by a message list in the same form
            // as the top-level one.
            out.languages.emplace_back(std::string(code.begin(), code.end()), messages());
        }
        // The file count comes from entry 2002, as the launcher reads it; the last entry wins.
        uint64_t fileCount = 0;
        for (const auto& [id, text] : out.config) {
            // Entry texts are parsed as decimal; with no entry 2002 the count stays 0 and no
            // included files are read.
            if (id == 2002) fileCount = std::stoull(text);
        }
        for (uint64_t n = 0; n < fileCount && ok_; ++n) {
            // Each included file has an 8-byte length and bytes XORed with 0xA7; for example 0x00,
            // 0xA7, 0x41 are stored as 0xA7, 0x00, 0xE6.
            Bytes file = take(u64());
            for (auto& byte : file) byte ^= 0xA7;
            out.files.push_back(std::move(file));
        }
        if (!ok_) return fail("short included files");
        // The data section's magic is the header magic's bytes in big-endian order, and this whole
        // section is big-endian: a 4-byte count, then per entry a 2-byte name length and an 8-byte
        // data length.
        if (take(4) != Bytes{0xE8, 0xE4, 0x13, 0xD5}) return fail("data section magic");
        for (uint32_t n = be(4); n > 0 && ok_; --n) {
            const Bytes name = take(static_cast<size_t>(be(2)));
            Bytes data = take(static_cast<size_t>(be(8)));
            out.dataFiles.emplace_back(std::string(name.begin(), name.end()), std::move(data));
        }
        if (!ok_) return fail("short block");
        // The header length must cover exactly the content read, so a count that claims more files
        // than the content holds fails here or earlier.
        if (pos_ != 20 + out.length) return fail("content length does not match the content");
        // The block must be a multiple of 8 bytes with fewer than 8 bytes of padding; for example
        // 137 bytes of header and content pad to 144, while 136 need none.
        if (b_.size() % 8 != 0 || b_.size() - pos_ >= 8) return fail("padding");
        for (size_t i = pos_; i < b_.size(); ++i) {
            if (b_[i] != 0) return fail("padding is not zero");
        }
        return ::testing::AssertionSuccess();
    }

private:
    ::testing::AssertionResult fail(const char* what) {
        // Reports the offset reached; a failed take does not advance pos_, so this is where the
        // last complete read ended.
        return ::testing::AssertionFailure() << what << " (at byte " << pos_ << ")";
    }
    Bytes take(size_t n) {
        // Comparing n with the bytes left, instead of pos_ + n with the size, keeps the sum from
        // overflowing; pos_ never exceeds the size.
        if (!ok_ || n > b_.size() - pos_) {
            ok_ = false;
            return {};
        }
        Bytes out(b_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return out;
    }
    // Little-endian: bytes are folded from the last to the first. A failed take gives an empty
    // vector and so 0.
    uint64_t le(size_t n) {
        const Bytes v = take(n);
        uint64_t r = 0;
        for (size_t i = v.size(); i-- > 0;) r = r << 8 | v[i];
        return r;
    }
    // Big-endian counterpart of le, also 0 after a failed read.
    uint64_t be(size_t n) {
        uint64_t r = 0;
        for (uint8_t byte : take(n)) r = r << 8 | byte;
        return r;
    }
    uint32_t u32() { return static_cast<uint32_t>(le(4)); }
    uint64_t u64() { return le(8); }
    // Message list: a count, then per message an id and a byte length; the text is UTF-16LE, each
    // byte pair making one code unit, and an odd last byte is dropped.
    MessageList messages() {
        MessageList list;
        for (uint32_t n = u32(); n > 0 && ok_; --n) {
            const auto id = static_cast<int32_t>(u32());
            const Bytes raw = take(u32());
            std::u16string text;
            for (size_t i = 0; i + 1 < raw.size(); i += 2) {
                text.push_back(static_cast<char16_t>(raw[i] | raw[i + 1] << 8));
            }
            list.emplace_back(id, text);
        }
        return list;
    }

    const Bytes& b_;
    // Offset of the next unread byte.
    size_t pos_ = 0;
    // False from the first short read on.
    bool ok_ = true;
};

// Builds and decodes with EXPECT rather than ASSERT, so a failure is recorded but the caller goes
// on with whatever was decoded.
DecodedBlock buildAndDecode(const mkmedia::MediaDescription& d) {
    Bytes block;
    std::string error;
    DecodedBlock decoded;
    EXPECT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
    EXPECT_TRUE(BlockReader(block).decode(decoded));
    return decoded;
}

// Relative file paths in the text are read against baseDir, by default the working directory; on
// failure the text and the error are printed.
mkmedia::MediaDescription parseOrFail(const std::string& text,
                                      const std::filesystem::path& baseDir = ".") {
    mkmedia::MediaDescription d;
    std::string error;
    EXPECT_TRUE(mkmedia::parseDescription(text, baseDir, d, error)) << text << "\n" << error;
    return d;
}

// --- Block bytes ---------------------------------------------------------------------------------

TEST(MkmediaBlock, TinyBlockHasExactLayout) {
    // Expected content up to, but not including, the last byte of the data file's 8-byte
    // big-endian length; the loop appends that byte and the data. The derived entries follow the
    // given entry -2: the count '2' and the names joined by ';'.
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
    // contentStart is 113 bytes; with the length byte and three data bytes the content is 117, and
    // 20 + 117 = 137 pads to 144. With two data bytes, 20 + 116 = 136 is already a multiple of 8.
    for (const auto& [data, blockSize] : cases) {
        SCOPED_TRACE(blockSize);
        mkmedia::MediaDescription d;
        d.checkFlag = 0x0A0B0C0D;
        d.config = {{-2, "ab"}};
        d.messages = {{9, u"hi"}};
        d.languages = {{"de", {{9, u"\u00e4"}}}};
        d.files.push_back({"u\\x", {}, {0x00, 0xA7, 0x41}, true});
        // An empty included file is stored as an 8-byte zero length and no data.
        d.files.push_back({"e", {}, {}, true});
        d.dataFiles.push_back({"d", {}, data, true});

        Bytes content = contentStart;
        content.push_back(static_cast<uint8_t>(data.size()));
        content.insert(content.end(), data.begin(), data.end());
        // The CRC is taken over the content only, the same span the length field gives.
        const uint32_t crc = zlibCrc(content.data(), content.size());
        // Header fields are little-endian; the length fits one byte because the content is at most
        // 117 bytes.
        Bytes expected = {
            0xD5, 0x13, 0xE4, 0xE8,                           // magic
            0x0D, 0x0C, 0x0B, 0x0A,                           // check flag
            static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
            static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24),
            static_cast<uint8_t>(content.size()), 0, 0, 0, 0, 0, 0, 0,  // length
        };
        expected.insert(expected.end(), content.begin(), content.end());
        // resize appends the zero padding for the 144 case and leaves the vector unchanged for
        // 136.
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
    // 0xCBF43926 is the standard CRC-32 check value for '123456789', and an empty input gives 0.
    EXPECT_EQ(mkmedia::crc32(digits, check.size()), 0xCBF43926u);
    EXPECT_EQ(mkmedia::crc32(nullptr, 0), 0u);

    Bytes data(5000);
    // A fixed seed makes the 5000 bytes, and so any failure, the same on each run.
    std::mt19937 random(7);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    const uint32_t whole = zlibCrc(data.data(), data.size());
    // Below, the CRC of the first 1234 bytes is passed as the starting value for the rest, and the
    // result must equal one pass over all 5000 bytes.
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
    // Bytes 20 to 20 + length are the content; the 20 header bytes and the trailing padding lie
    // outside the CRC.
    EXPECT_EQ(decoded.crc, zlibCrc(block.data() + 20, static_cast<size_t>(decoded.length)));
}

TEST(MkmediaBlock, UnreadableOrRepeatedFilesFail) {
    // Filled in an immediately invoked lambda so the list can be const while its descriptions are
    // built with push_back.
    const std::vector<std::pair<const char*, mkmedia::MediaDescription>> cases = [] {
        mkmedia::MediaDescription missing;
        // An entry given only by a path that does not exist, with no bytes in the description.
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
    // Each failure is matched by a fragment of its message: the missing file's name, or the word
    // 'repeats' for included and data files alike.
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
    // Refused: empty, '..', parent steps, a trailing backslash, rooted or drive paths, a forward
    // slash, and a name with two folder levels.
    const std::string refused[] = {"",          "..",          "..\\evil.txt", "sub\\..",     "sub\\",
                                   "\\evil.txt", "C:\\evil.txt", "a:evil.txt",   "/evil.txt",   "sub/evil.txt",
                                   "a\\b\\c.txt"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        mkmedia::MediaDescription d;
        d.files.push_back({"ok.jar", {}, {1}, true});
        d.files.push_back({name, {}, {2}, true});
        Bytes block;
        std::string error;
        EXPECT_FALSE(mkmedia::buildBlock(d, block, error));
        EXPECT_NE(error.find("included file name '" + name + "' cannot be extracted"), std::string::npos) << error;
        // With entry 2003 set directly, buildBlock accepts the same files, so the name check
        // applies only when the list is derived.
        mkmedia::setConfig(d, 2003, "ok.jar;" + name);
        EXPECT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
    }
    // A part that merely contains dots, as in '..a' or 'a..\\b..', is accepted; only a part that
    // is exactly '..' is refused.
    for (const char* name : {"a.jar", "user\\lib one.jar", "..a", "a..\\b..", ".x\\.y"}) {
        SCOPED_TRACE(name);
        mkmedia::MediaDescription d;
        d.files.push_back({name, {}, {1}, true});
        Bytes block;
        std::string error;
        EXPECT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
    }
}

// --- Description: configuration entries ---------------------------------------------------------

TEST(MkmediaDescription, IncludedFileEntriesAreDerivedUnlessSet) {
    TempDir dir;
    dir.write("a.jar", "AAAA");
    dir.write("b.jar", "B");
    // 'file' takes the name used in the block, then the path read against dir; the name may carry
    // one backslash folder such as lib.
    const std::string files = "defaults none\nfile a.jar a.jar\nfile lib\\b.jar b.jar\n";
    struct Case {
        std::string extra;
        ConfigList expected;
        bool readable;  // whether the files can be read back by the count of entry 2002
    };
    // A given 2003 keeps its place and the derived 2002 follows it; a given 2002 stays as written
    // while 2003 is still derived after it.
    const std::vector<Case> cases = {
        {"", {{2002, "2"}, {2003, "a.jar;lib\\b.jar"}}, true},
        // A count larger than the list makes a reader run past the files.
        {"config 2002 3\n", {{2002, "3"}, {2003, "a.jar;lib\\b.jar"}}, false},
        {"config 2003 x;y\n", {{2003, "x;y"}, {2002, "2"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const auto d = parseOrFail(files + c.extra, dir.path());
        Bytes block;
        std::string error;
        ASSERT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
        DecodedBlock decoded;
        // Config is decoded before the files, so it is still compared when decoding fails on the
        // count of 3.
        EXPECT_EQ(static_cast<bool>(BlockReader(block).decode(decoded)), c.readable);
        EXPECT_EQ(decoded.config, c.expected);
        if (c.readable) {
            EXPECT_EQ(decoded.files, (std::vector<Bytes>{{'A', 'A', 'A', 'A'}, {'B'}}));
        }
    }
}

TEST(MkmediaDescription, ConfigDirectivesEditEntriesInOrder) {
    struct Case {
        std::string description;
        ConfigList expected;
    };
    // 'config' leaves a single entry for the id, at the place of its first one, dropping the rest;
    // 'config+' appends another; 'unset' drops every entry of the id. Ids span the full signed
    // 32-bit range.
    const std::vector<Case> cases = {
        {"config 5 a\nconfig 6 b\nconfig 5 c\n", {{5, "c"}, {6, "b"}}},
        {"config+ 5 a\nconfig 6 b\nconfig+ 5 c\n", {{5, "a"}, {6, "b"}, {5, "c"}}},
        {"config+ 5 a\nconfig+ 5 b\nconfig 5 c\n", {{5, "c"}}},
        {"config 5 a\nconfig 6 b\nconfig+ 5 c\nunset 5\n", {{6, "b"}}},
        {"config -7 a\nconfig 2147483647 b\nconfig -2147483648 c\n",
         {{-7, "a"}, {2147483647, "b"}, {-2147483648, "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const auto d = parseOrFail("defaults none\n" + c.description);
        EXPECT_EQ(d.config, c.expected);
        // Duplicates reach the block in the same order.
        const DecodedBlock decoded = buildAndDecode(d);
        // buildBlock appends the two derived entries after the description's own, even with no
        // included files.
        ASSERT_EQ(decoded.config.size(), c.expected.size() + 2);
        EXPECT_EQ(ConfigList(decoded.config.begin(), decoded.config.end() - 2), c.expected);
    }
}

TEST(MkmediaDescription, DefaultsCarryTheProductName) {
    // Comment and blank lines are skipped; 'config+ 126 17' adds after the default 21 instead of
    // replacing it, and 'unset 150' drops a default entry.
    const auto d = parseOrFail("# header\nproduct \"Acme Tool\"\n\nconfig+ 126 17\nunset 150\n");
    EXPECT_EQ(d.productName, "Acme Tool");
    // Installer defaults set the check flag to 1.
    EXPECT_EQ(d.checkFlag, 1u);
    const auto find = [&](int32_t id) {
        std::vector<std::string> texts;
        for (const auto& [entryId, text] : d.config) {
            if (entryId == id) texts.push_back(text);
        }
        return texts;
    };
    EXPECT_EQ(find(101), std::vector<std::string>{"Acme Tool"});
    EXPECT_EQ(find(103), std::vector<std::string>{"Acme Tool_error.log"});
    EXPECT_EQ(find(107), std::vector<std::string>{"5"});
    EXPECT_EQ(find(126), (std::vector<std::string>{"21", "17"}));
    EXPECT_TRUE(find(150).empty());
    // Entries 2002 and 2003 are not in the parsed description; buildBlock derives them.
    EXPECT_TRUE(find(2002).empty());
    EXPECT_TRUE(find(2003).empty());
    EXPECT_EQ(find(128), std::vector<std::string>{"R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;"});

    std::map<int32_t, std::u16string> messages(d.messages.begin(), d.messages.end());
    // A std::map keeps one message per id, so equal sizes show that no id is given twice.
    EXPECT_EQ(messages.size(), d.messages.size()) << "a message id repeats";
    EXPECT_EQ(messages[20013], u"Acme Tool");
    // rfind at position 0 checks that the message starts with the text.
    EXPECT_EQ(messages[20001].rfind(u"Acme Tool is downloading", 0), 0u);
    EXPECT_NE(messages[1016].find(u"an installed {0}-bit JDK or JRE"), std::u16string::npos);
    EXPECT_EQ(messages[1000], u"Error");

    // 'defaults none' starts from nothing, while the product name is still kept.
    const auto none = parseOrFail("defaults none\nproduct X\n");
    EXPECT_TRUE(none.config.empty());
    EXPECT_TRUE(none.messages.empty());
    EXPECT_EQ(none.productName, "X");
}

// --- Description: texts --------------------------------------------------------------------------

TEST(MkmediaDescription, ConfigTextsKeepBytesAndDecodeEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(config 5 R.\runtime;Y;)", "R.\\runtime;Y;"},
        {"config 5   two  words  ", "two  words"},
        {"config 5", ""},
        {R"(config 5 "")", ""},
        {R"(config 5 "  kept  " )", "  kept  "},
        {R"(config 5 "a\n\r\t\\\"b")", "a\n\r\t\\\"b"},
        {R"(config 5 "\xff\x00\x41")", std::string("\xFF\0A", 3)},
        {R"(config 5 "\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {"config 5 \xC3\xA9 \"q\"", "\xC3\xA9 \"q\""},  // literal text: quotes inside stay
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const auto d = parseOrFail("defaults none\n" + line + "\n");
        // With 'defaults none' each line must yield exactly one entry.
        EXPECT_EQ(d.config, (ConfigList{{5, expected}}));
    }
}

TEST(MkmediaDescription, MessageTextsBecomeUtf16) {
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"message 5 plain {0} text", u"plain {0} text"},
        {"message 5 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00e9\u20ac\U0001F600"},
        {R"(message 5 "\xe9\u20ac\uD83D\uDE00")", u"\u00e9\u20ac\U0001F600"},
        {"message 5 \"line\\nnext \xC3\xA9\"", u"line\nnext \u00e9"},
        {"message 5", u""},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const auto d = parseOrFail("defaults none\n" + line + "\n");
        EXPECT_EQ(d.messages, (MessageList{{5, expected}}));
    }

    // Language blocks keep the order of first appearance and every message given.
    const auto d = parseOrFail(
        "defaults none\nlanguage de 20013 Produkt\nlanguage fr_FR 20013 \"Produit \\u00e9\"\n"
        "language de 1000 Fehler\nmessage 1000 Error\nmessage 1000 Failure\n");
    // Languages keep the order of first appearance and every message given, while a repeated
    // top-level message replaces the earlier one.
    ASSERT_EQ(d.languages.size(), 2u);
    EXPECT_EQ(d.languages[0].code, "de");
    EXPECT_EQ(d.languages[0].messages, (MessageList{{20013, u"Produkt"}, {1000, u"Fehler"}}));
    EXPECT_EQ(d.languages[1].code, "fr_FR");
    EXPECT_EQ(d.languages[1].messages, (MessageList{{20013, u"Produit \u00e9"}}));
    EXPECT_EQ(d.messages, (MessageList{{1000, u"Failure"}}));
}

TEST(MkmediaDescription, BadDescriptionsNameTheLine) {
    TempDir dir;
    dir.write("x.bin", "x");
    // Each error must start with 'line N: ', where N counts blank and comment lines too; ids must
    // be plain decimal within signed 32-bit, so 2147483648, +5 and 0x10 are refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"defaults none\n\nfrobnicate 1\n", "line 3: unknown directive 'frobnicate'"},
        {"config 12x a\n", "line 1: bad id '12x'"},
        {"# comment\nconfig 2147483648 a\n", "line 2: bad id"},
        {"config +5 a\n", "line 1: bad id"},
        {"config 0x10 a\n", "line 1: bad id"},
        {"config\n", "line 1: missing id"},
        {"checkflag 1\nunset\n", "line 2: missing id"},
        {"message five text\n", "line 1: bad id 'five'"},
        {"language de\n", "line 1: missing id"},
        {"language\n", "line 1: missing language code"},
        {"config 5 ok\nconfig 5 \"open\n", "line 2: missing closing quote"},
        {"config 5 \"a\\q\"\n", "line 1: unknown escape \\q"},
        {"config 5 \"\\x4\"\n", "line 1: \\x needs 2 hex digits"},
        {"message 5 \"\\u12G4\"\n", "line 1: \\u needs 4 hex digits"},
        {"config 5 \"a\" b\n", "line 1: unexpected text after the closing quote"},
        {"message 5 \xC3(\n", "line 1: text is not valid UTF-8"},
        {"file\n", "line 1: missing file name"},
        {"file a.jar\n", "line 1: missing path"},
        {"data p   \n", "line 1: missing path"},
        {"file a.jar missing.jar\n", "line 1: file not found: missing.jar"},
        {"file a.jar x.bin\nfile b.jar x.bin\nfile a.jar x.bin\n",
         "line 3: included file name 'a.jar' repeats (first on line 1)"},
        {"file a;b x.bin\n", "line 1: included file name 'a;b' contains ';'"},
        {"file a.jar x.bin\nfile user\\..\\..\\a.jar x.bin\n",
         "line 2: included file name 'user\\..\\..\\a.jar' cannot be extracted"},
        {"checkflag 0\nproduct Late\n", "line 2: 'product' must come before"},
        {"product P\nconfig 5 a\ndefaults none\n", "line 3: 'defaults' must come before"},
        {"defaults some\n", "line 1: 'defaults' takes 'installer' or 'none'"},
        {"checkflag yes\n", "line 1: 'checkflag' takes one unsigned number"},
        {"product\n", "line 1: missing product name"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // A fresh description per case, so nothing from an earlier failed parse carries over.
        mkmedia::MediaDescription d;
        std::string error;
        EXPECT_FALSE(mkmedia::parseDescription(text, dir.path(), d, error));
        // rfind at 0 makes the expected text a prefix, leaving room for more detail after it.
        EXPECT_EQ(error.rfind(expected, 0), 0u) << "error: " << error;
    }
}

// --- Files -----------------------------------------------------------------------------------------

TEST(MkmediaDescription, FilesAreReadRelativeToTheDescription) {
    TempDir dir;
    // The space in the folder name shows that an unquoted path runs to the end of the line.
    std::filesystem::create_directories(dir.path() / "sub dir");
    dir.write("sub dir/runtime.jar", Bytes{0xA7, 0x00, 0xFF});
    dir.write("empty.txt", Bytes{});
    dir.write("params.bin", "P1");
    // A quoted name decodes a doubled backslash to one, so the block name is 'user\lib one.jar'; a
    // path may be quoted too.
    const auto d = parseOrFail(
        "defaults none\n"
        "file \"user\\\\lib one.jar\" sub dir/runtime.jar\n"
        "file empty.txt \"empty.txt\"\n"
        "data setup.params params.bin\n",
        dir.path());
    const DecodedBlock decoded = buildAndDecode(d);
    // 2002 counts both included files, the empty one too; the data entry is not counted.
    EXPECT_EQ(decoded.config, (ConfigList{{2002, "2"}, {2003, "user\\lib one.jar;empty.txt"}}));
    // The empty file comes back as an empty entry in its place, not as a missing one.
    EXPECT_EQ(decoded.files, (std::vector<Bytes>{{0xA7, 0x00, 0xFF}, {}}));
    ASSERT_EQ(decoded.dataFiles.size(), 1u);
    EXPECT_EQ(decoded.dataFiles[0].first, "setup.params");
    EXPECT_EQ(decoded.dataFiles[0].second, (Bytes{'P', '1'}));
}

// A minimal executable image: headers, one section table entry and its raw data.
Bytes fakeImage(uint32_t rawOffset, uint32_t rawSize, size_t fileSize,
                uint32_t symbolTable = 0, uint32_t symbolCount = 0) {
    // Fills the body with 0x5A so kept or cut tail bytes are visible, and zeroes the first 128
    // bytes as headers.
    Bytes image(fileSize, 0x5A);
    std::fill(image.begin(), image.begin() + 128, 0);  // headers
    // Writes a 32-bit value little-endian at the given offset.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    image[0] = 'M';
    image[1] = 'Z';
    put32(60, 64);                 // PE header offset
    put32(64, 0x00004550);         // "PE\0\0"
    image[64 + 6] = 1;             // one section, no optional header
    // 64 + 12 and 64 + 16 are the COFF symbol table pointer and symbol count; when the table lies
    // in the cut tail, the output has both zeroed.
    put32(64 + 12, symbolTable);
    put32(64 + 16, symbolCount);
    // With no optional header the section header follows the 20-byte COFF header at 88; its
    // raw-data size sits at +16 and its raw-data offset at +20.
    put32(88 + 16, rawSize);       // section header at 64 + 24
    put32(88 + 20, rawOffset);
    return image;
}

// An image with a 64-bit optional header (16 data directories) and the sections given as raw-data
// offset and size, in the order of the section table; their data starts at 512.
Bytes peImage(const std::vector<std::pair<uint32_t, uint32_t>>& sections, size_t fileSize,
              std::pair<uint32_t, uint32_t> certificate = {0, 0}) {
    // Zeroes the first 512 bytes as headers; the caller's offsets place section data from 512 on.
    Bytes image(fileSize, 0x5A);
    std::fill(image.begin(), image.begin() + 512, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The PE32+ optional header starts at 88; 112 bytes of fields plus 16 directories of 8 bytes
    // give 240.
    constexpr size_t optionalHeader = 64 + 24, optionalHeaderSize = 112 + 16 * 8;
    image[0] = 'M';
    image[1] = 'Z';
    put32(60, 64);
    put32(64, 0x00004550);
    image[64 + 6] = static_cast<uint8_t>(sections.size());
    // Low byte of the optional header size; 240 fits, so the high byte stays zero.
    image[64 + 20] = optionalHeaderSize;
    image[optionalHeader] = 0x0B;  // PE32+
    image[optionalHeader + 1] = 0x02;
    // The data directory count sits at offset 108 of the PE32+ optional header.
    put32(optionalHeader + 108, 16);
    // Data directory 4, the certificate table, holds the signature's file offset and size; a
    // nonzero entry marks the image as signed.
    put32(optionalHeader + 112 + 4 * 8, certificate.first);
    put32(optionalHeader + 112 + 4 * 8 + 4, certificate.second);
    for (size_t i = 0; i < sections.size(); ++i) {
        // Section headers follow the optional header at 88 + 240 = 328, 40 bytes each.
        const size_t header = optionalHeader + optionalHeaderSize + 40 * i;
        put32(header + 16, sections[i].second);
        put32(header + 20, sections[i].first);
    }
    return image;
}

TEST(MkmediaSetupFile, ImageIsFollowedByTheBlock) {
    TempDir dir;
    // One block is built before the cases and reused, since each expected output is the kept image
    // bytes followed by exactly this block.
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
    // The fake section ends at 128 + 16 = 144, so a 150-byte file loses 6 bytes; 32 bytes at 128
    // end at 160, past 150, and fail. A symbol table at 144 lies in the cut tail, one at 130 is
    // kept. In the PE32+ cases a section without raw data is passed over.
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
        // The previous output is removed so a case cannot pass on a file left by an earlier one.
        std::filesystem::remove(output);
        const bool written = mkmedia::writeSetupFile(image, d, output, error);
        if (c.expectedImage.empty()) {
            EXPECT_FALSE(written);
            // A failure must name the image file in its error.
            EXPECT_NE(error.find("launcher.exe"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(written) << error;
        Bytes expected = c.expectedImage;
        expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_EQ(readFile(output), expected);
    }

    // A missing image fails, and its name appears in the error.
    EXPECT_FALSE(mkmedia::writeSetupFile(dir.path() / "none.exe", d, dir.path() / "o.exe", error));
    EXPECT_NE(error.find("none.exe"), std::string::npos) << error;
}

}  // namespace
