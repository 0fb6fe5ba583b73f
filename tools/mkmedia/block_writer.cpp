/*
 * Serializes a MediaDescription into the data block the launchers read. buildBlock first refuses
 * repeated names, then adds the included-file count and name-list entries unless the description
 * sets them. It writes configuration, messages and language blocks little-endian, then the
 * included files scrambled, then a big-endian installer data section. It reserves a 20-byte header
 * and fills it last with the magic, check flag, CRC-32 and length of everything after it, then
 * pads with zeros to a multiple of 8 bytes. The put helpers only append to the vector, so the
 * order of their calls is the layout.
 */
#include "block_writer.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "block_layout.h"
#include "file_bytes.h"

namespace mkmedia {

namespace {

constexpr int32_t kIncludedFileCountId = 2002;
constexpr int32_t kIncludedFileNamesId = 2003;

// Least significant byte first; with `bytes` at most 8 the shift stays below 64, e.g. 0x0102 with
// 4 bytes gives 02 01 00 00.
void putLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Most significant byte first, e.g. 0x0102 with 2 bytes gives 01 02.
void putBE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putBytes(std::vector<uint8_t>& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void putUtf16LE(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t unit : text) putLE(out, unit, 2);
}

// A count, then for each message its id, its length in bytes (two per UTF-16 unit, so "Hi" gives
// 4) and its units.
void putMessages(std::vector<uint8_t>& out,
                 const std::vector<std::pair<int32_t, std::u16string>>& messages) {
    putLE(out, messages.size(), 4);
    for (const auto& [id, text] : messages) {
        putLE(out, static_cast<uint32_t>(id), 4);
        putLE(out, text.size() * 2, 4);
        putUtf16LE(out, text);
    }
}

// The bytes of a carried file, from memory or from its source file.
bool fileContent(const std::string& name, const std::filesystem::path& source,
                 const std::vector<uint8_t>& bytes, bool useBytes, std::vector<uint8_t>& content,
                 std::string& error) {
    if (useBytes) {
        content = bytes;
        return true;
    }
    std::string why;
    if (!readWholeFile(source, content, &why)) {
        error = "'" + name + "': " + why;
        return false;
    }
    return true;
}

}  // namespace

// The table is built on the first call and kept. Inverting on entry and on exit lets calls chain:
// passing the result for one range as `crc` for the next gives the CRC of both ranges together.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool buildBlock(const MediaDescription& d, std::vector<uint8_t>& block, std::string& error) {
    std::set<std::string> seen;
    for (const IncludedFile& file : d.files) {
        // Included names are compared exactly here, letter case included.
        if (!seen.insert(file.name).second) {
            error = "included file name '" + file.name + "' repeats";
            return false;
        }
    }
    seen.clear();
    for (const DataFile& file : d.dataFiles) {
        if (!seen.insert(file.name).second) {
            error = "data file name '" + file.name + "' repeats";
            return false;
        }
        // The name's length goes into a 2-byte field in the data section.
        if (file.name.size() > 0xFFFF) {
            error = "data file name '" + file.name.substr(0, 40) + "...' is too long";
            return false;
        }
    }

    auto hasEntry = [&](int32_t id) {
        return std::any_of(d.config.begin(), d.config.end(),
                           [id](const auto& entry) { return entry.first == id; });
    };
    // A copy, so the generated entries are added without changing `d`; hasEntry still looks at the
    // description's own entries.
    auto config = d.config;
    if (!hasEntry(kIncludedFileCountId)) {
        config.emplace_back(kIncludedFileCountId, std::to_string(d.files.size()));
    }
    if (!hasEntry(kIncludedFileNamesId)) {
        std::string names;
        for (const IncludedFile& file : d.files) {
            error = includedNameProblem(file.name);
            if (!error.empty()) return false;
            // Names are joined by ';', e.g. "a.txt" and "b.dll" give "a.txt;b.dll"; each is
            // checked by includedNameProblem before it is added.
            if (!names.empty()) names += ';';
            names += file.name;
        }
        config.emplace_back(kIncludedFileNamesId, names);
    }

    // Twenty zero bytes: magic, check flag and CRC of 4 bytes each, then the 8-byte content
    // length.
    std::vector<uint8_t> out(20);  // header, filled in once the content is known
    putLE(out, config.size(), 4);
    for (const auto& [id, text] : config) {
        putLE(out, static_cast<uint32_t>(id), 4);
        putLE(out, text.size(), 4);
        putBytes(out, text);
    }
    putMessages(out, d.messages);
    putLE(out, d.languages.size(), 4);
    for (const LanguageBlock& language : d.languages) {
        putLE(out, language.code.size(), 4);
        putBytes(out, language.code);
        putMessages(out, language.messages);
    }

    std::vector<uint8_t> content;
    for (const IncludedFile& file : d.files) {
        if (!fileContent(file.name, file.source, file.bytes, file.useBytes, content, error)) {
            return false;
        }
        putLE(out, content.size(), 8);
        // Each content byte is XORed with kScrambleByte; the 8-byte length before it is not.
        for (uint8_t b : content) out.push_back(b ^ kScrambleByte);
    }

    // The installer data section belongs to the Java side, which reads big-endian.
    putBE(out, kBlockMagic, 4);
    putBE(out, d.dataFiles.size(), 4);
    for (const DataFile& file : d.dataFiles) {
        if (!fileContent(file.name, file.source, file.bytes, file.useBytes, content, error)) {
            return false;
        }
        putBE(out, file.name.size(), 2);
        putBytes(out, file.name);
        putBE(out, content.size(), 8);
        // Data file bytes are stored unscrambled, after a 2-byte name length, the name and an
        // 8-byte content length.
        out.insert(out.end(), content.begin(), content.end());
    }

    // Everything after the header and before padding; the CRC below covers the same range.
    const uint64_t contentLength = out.size() - 20;
    std::vector<uint8_t> header;
    putLE(header, kBlockMagic, 4);
    putLE(header, d.checkFlag, 4);
    putLE(header, crc32(out.data() + 20, contentLength), 4);
    putLE(header, contentLength, 8);
    std::copy(header.begin(), header.end(), out.begin());

    // Zero padding to a multiple of 8, e.g. 45 bytes become 48; a length already a multiple of 8
    // stays as it is.
    out.resize((out.size() + 7) / 8 * 8, 0);
    block = std::move(out);
    return true;
}

}  // namespace mkmedia
