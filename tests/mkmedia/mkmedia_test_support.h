// Fixture files and a block decoder shared by the builder's tests.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mkmedia.h"

namespace mkmedia_test {

using Bytes = std::vector<uint8_t>;
using ConfigList = std::vector<std::pair<int32_t, std::string>>;
using MessageList = std::vector<std::pair<int32_t, std::u16string>>;

// A folder of fixture files, removed when the test ends.
class TempDir {
public:
    // Builds a folder name under the system temp directory from two random_device draws, so
    // repeated or parallel runs get separate fixtures; create_directories also makes any missing
    // parents.
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("mkmedia_test_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    // Uses the error_code overload, so a folder that cannot be fully removed does not throw from
    // the destructor, which would end the whole test run.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes verbatim in binary mode, replacing any file of that name, and returns the
    // full path for the test to hand to the builder; the stream is closed by its destructor before
    // the caller can read the file.
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
        const auto file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    // Copies the text's chars into bytes unchanged; since the byte overload writes in binary mode,
    // no line endings are translated.
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        return write(name, Bytes(text.begin(), text.end()));
    }

private:
    std::filesystem::path path_;
};

// Reads the whole file in binary mode; a file that cannot be opened yields an empty vector rather
// than an error.
inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Seeds zlib's crc32 with the value it returns for a null buffer, then runs it over the data; an
// empty buffer gives 0.
inline uint32_t zlibCrc(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// Reads a block back the way the launcher and the Java side do; fails the test on any
// inconsistency of counts and lengths.
struct DecodedBlock {
    // Taken as stored; decode neither recomputes nor compares the CRC.
    uint32_t checkFlag = 0;
    uint32_t crc = 0;
    // Counts the bytes after the 20-byte header (4 magic, 4 flag, 4 CRC, 8 length) up to the end
    // of the data section.
    uint64_t length = 0;
    ConfigList config;
    MessageList messages;
    // Each language code paired with its own message list, in block order.
    std::vector<std::pair<std::string, MessageList>> languages;
    std::vector<Bytes> files;  // descrambled
    std::vector<std::pair<std::string, Bytes>> dataFiles;
};

// Walks the block once with a cursor. Every read goes through take, which turns a short read into
// an empty result and clears ok_; after that, all reads yield empty or zero, the count loops stop,
// and decode reports the failure. The reader holds a reference, so the block must outlive it.
class BlockReader {
public:
    explicit BlockReader(const Bytes& block) : b_(block) {}

    ::testing::AssertionResult decode(DecodedBlock& out) {
        // The header's numbers are little-endian; the first four bytes must equal the magic when
        // read as a little-endian number.
        if (u32() != 0xE8E413D5) return fail("magic");
        out.checkFlag = u32();
        out.crc = u32();
        out.length = u64();
        // Each count loop also checks ok_, so a count read from broken data stops at the first
        // short read instead of running up to four billion times.
        for (uint32_t n = u32(); n > 0 && ok_; --n) {
            const auto id = static_cast<int32_t>(u32());
            const Bytes text = take(u32());
            out.config.emplace_back(id, std::string(text.begin(), text.end()));
        }
        out.messages = messages();
        for (uint32_t n = u32(); n > 0 && ok_; --n) {
            const Bytes code = take(u32());
            out.languages.emplace_back(std::string(code.begin(), code.end()), messages());
        }
        // The file count comes from entry 2002, as the launcher reads it; the last entry wins.
        uint64_t fileCount = 0;
        for (const auto& [id, text] : out.config) {
            // std::stoull throws on text that is not a number, and gtest reports that as an
            // exception thrown in the test.
            if (id == 2002) fileCount = std::stoull(text);
        }
        for (uint64_t n = 0; n < fileCount && ok_; ++n) {
            // Each included file is an 8-byte little-endian length and then its bytes XORed with
            // 0xA7; XORing again with the same constant restores them.
            Bytes file = take(u64());
            for (auto& byte : file) byte ^= 0xA7;
            out.files.push_back(std::move(file));
        }
        if (!ok_) return fail("short included files");
        // The data section repeats the magic as raw bytes in this order, and its numbers switch to
        // big-endian: a 4-byte file count, then per file a 2-byte name length and an 8-byte data
        // length.
        if (take(4) != Bytes{0xE8, 0xE4, 0x13, 0xD5}) return fail("data section magic");
        for (uint32_t n = be(4); n > 0 && ok_; --n) {
            const Bytes name = take(static_cast<size_t>(be(2)));
            Bytes data = take(static_cast<size_t>(be(8)));
            out.dataFiles.emplace_back(std::string(name.begin(), name.end()), std::move(data));
        }
        if (!ok_) return fail("short block");
        // The content ends at the header size of 20 plus the stored length: e.g. a length of 100
        // must end the data section at byte 120.
        if (pos_ != 20 + out.length) return fail("content length does not match the content");
        // The block must be a multiple of 8 bytes with fewer than 8 bytes after the content; e.g.
        // content ending at byte 123 needs exactly 128 bytes.
        if (b_.size() % 8 != 0 || b_.size() - pos_ >= 8) return fail("padding");
        for (size_t i = pos_; i < b_.size(); ++i) {
            if (b_[i] != 0) return fail("padding is not zero");
        }
        return ::testing::AssertionSuccess();
    }

private:
    ::testing::AssertionResult fail(const char* what) {
        return ::testing::AssertionFailure() << what << " (at byte " << pos_ << ")";
    }
    Bytes take(size_t n) {
        // Compares n with the bytes left rather than pos_ + n with the size, so a huge length read
        // from bad data cannot overflow; pos_ never passes the size, so the subtraction cannot
        // wrap.
        if (!ok_ || n > b_.size() - pos_) {
            ok_ = false;
            return {};
        }
        Bytes out(b_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return out;
    }
    // Builds the value from the last byte down, so bytes 01 02 00 00 give 0x0201; after a failed
    // take the value is 0.
    uint64_t le(size_t n) {
        const Bytes v = take(n);
        uint64_t r = 0;
        for (size_t i = v.size(); i-- > 0;) r = r << 8 | v[i];
        return r;
    }
    // The first byte is the most significant: 00 05 gives 5.
    uint64_t be(size_t n) {
        uint64_t r = 0;
        for (uint8_t byte : take(n)) r = r << 8 | byte;
        return r;
    }
    uint32_t u32() { return static_cast<uint32_t>(le(4)); }
    uint64_t u64() { return le(8); }
    // A message list is a count, then per message an id and the byte length of its UTF-16LE text;
    // e.g. raw 41 00 42 00 gives u"AB", and an odd trailing byte is dropped.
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
    size_t pos_ = 0;
    bool ok_ = true;
};

// Records build and decode failures with EXPECT, so the test goes on; after a failure the result
// holds whatever decode had filled in so far.
inline DecodedBlock buildAndDecode(const mkmedia::MediaDescription& d) {
    Bytes block;
    std::string error;
    DecodedBlock decoded;
    EXPECT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
    EXPECT_TRUE(BlockReader(block).decode(decoded));
    return decoded;
}

// On failure it marks the test failed, showing the text and the parser's error, and returns
// whatever the parser left in the description.
inline mkmedia::MediaDescription parseOrFail(const std::string& text,
                                      const std::filesystem::path& baseDir = ".") {
    mkmedia::MediaDescription d;
    std::string error;
    EXPECT_TRUE(mkmedia::parseDescription(text, baseDir, d, error)) << text << "\n" << error;
    return d;
}

}  // namespace mkmedia_test
