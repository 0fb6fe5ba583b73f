/*
 * Reads a setup file back for inspection: the block is expected right after the end of the PE
 * image's last section, as a header (magic, check flag, stored CRC-32, content length) followed by
 * the content. BlockInput reads the content in order (configuration entries, messages, language
 * blocks, included files in little-endian, then the big-endian installer data section) and keeps
 * the CRC-32 of every content byte, so that contentCrc can be compared with storedCrc.
 * readSetupFile fills SetupContents, and contentsListing only turns a filled SetupContents into
 * text.
 */
#include "setup_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>

#include "block_layout.h"
#include "block_writer.h"
#include "blocked_runtime.h"
#include "file_bytes.h"
#include "gzip_members.h"
#include "id_list.h"
#include "launcher_rules.h"
#include "path_text.h"
#include "pe_image.h"
#include "runtime_archive.h"
#include "utf8.h"

namespace mkmedia {

namespace {

constexpr uint64_t kHeaderSize = 20;

// Reads the block sequentially, keeping the CRC-32 of the content read so far.
struct BlockInput {
    std::ifstream& in;
    uint64_t position;  // file offset
    uint64_t end;       // the end of the content: nothing is read beyond it
    uint32_t crc = 0;
    // Stays false while the header is read, so the header's own bytes never enter the CRC.
    bool counted = false;  // from the content on, every byte goes into the CRC
    // Once set, every later read returns false at once, so callers can read several fields in a
    // row and check for failure only once.
    std::string failure = {};

    // The size is checked against end - position before any read, so a length taken from the file
    // cannot make it read past the content; this needs position <= end, or the subtraction would
    // wrap.
    bool bytes(void* data, uint64_t size, const std::string& what) {
        if (!failure.empty()) return false;
        if (size > end - position) {
            failure = "the block ends inside " + what + " (at offset " + std::to_string(position) + ")";
            return false;
        }
        in.seekg(static_cast<std::streamoff>(position));
        in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
        if (!in) {
            failure = "the file ends inside " + what + " (at offset " + std::to_string(position) + ")";
            return false;
        }
        // The CRC is chained over all calls, so reading the content in pieces gives the same value
        // as reading it at once.
        if (counted) crc = crc32(static_cast<const uint8_t*>(data), static_cast<size_t>(size), crc);
        position += size;
        return true;
    }

    // Passes over `size` bytes, still reading them for the CRC.
    bool skip(uint64_t size, const std::string& what) {
        // The skipped bytes are read in 64 KiB chunks rather than sought over, because they must
        // still go into the CRC.
        std::vector<char> chunk(1 << 16);
        while (size > 0) {
            const uint64_t part = std::min<uint64_t>(size, chunk.size());
            if (!bytes(chunk.data(), part, what)) return false;
            size -= part;
        }
        return true;
    }

    // The first byte is the least significant: with count 4, the bytes 01 02 00 00 give 0x201 =
    // 513. On failure the result is 0, so a count read this way makes the loops that use it run no
    // times.
    uint64_t little(int count, const std::string& what) {
        uint8_t b[8] = {};
        if (!bytes(b, static_cast<uint64_t>(count), what)) return 0;
        uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = value << 8 | b[i];
        return value;
    }

    // The first byte is the most significant: with count 4, the bytes 00 00 01 02 give 0x102 =
    // 258.
    uint64_t big(int count, const std::string& what) {
        uint8_t b[8] = {};
        if (!bytes(b, static_cast<uint64_t>(count), what)) return 0;
        uint64_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | b[i];
        return value;
    }

    std::string text(uint64_t length, const std::string& what) {
        // The length is checked before the string is allocated, so a huge length from the file
        // allocates nothing; bytes with a null pointer fails at its size check, records the
        // failure and writes nothing.
        if (length > end - position) {
            bytes(nullptr, length, what);
            return {};
        }
        std::string value(static_cast<size_t>(length), '\0');
        bytes(value.data(), length, what);
        return value;
    }

    // A message: id, byte length and UTF-16LE units (an odd last byte belongs to no unit).
    std::pair<int32_t, std::u16string> message(const std::string& where) {
        const auto id = static_cast<int32_t>(little(4, where));
        const std::string what = "message " + std::to_string(id) + where;
        const std::string raw = text(little(4, what), what);
        // An odd length drops its last byte: 5 raw bytes give 2 units, and the pair 0x41 0x00
        // gives the unit 0x0041.
        std::u16string units(raw.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
        return {id, units};
    }

    std::vector<std::pair<int32_t, std::u16string>> messages(const std::string& where) {
        std::vector<std::pair<int32_t, std::u16string>> list;
        const uint64_t count = little(4, "the message count" + where);
        for (uint64_t i = 0; i < count && failure.empty(); ++i) list.push_back(message(where));
        return list;
    }
};

// The fields are read in the order the block lays them out, and each loop stops at the first
// failure, so the contents hold what was read up to that point.
bool readContent(BlockInput& input, SetupContents& contents) {
    MediaDescription& block = contents.block;
    const uint64_t entries = input.little(4, "the entry count");
    for (uint64_t i = 0; i < entries && input.failure.empty(); ++i) {
        const auto id = static_cast<int32_t>(input.little(4, "an entry id"));
        const std::string what = "configuration entry " + std::to_string(id);
        std::string text = input.text(input.little(4, what), what);
        block.config.emplace_back(id, std::move(text));
    }
    block.messages = input.messages("");
    const uint64_t languages = input.little(4, "the language block count");
    for (uint64_t i = 0; i < languages && input.failure.empty(); ++i) {
        LanguageBlock language;
        language.code = input.text(input.little(4, "a language code"), "a language code");
        language.messages = input.messages(" of language " + language.code);
        block.languages.push_back(std::move(language));
    }
    // The names of entry 2003 as the launcher splits them.
    const std::vector<std::string> names = nonEmptyPieces(configValue(block, ConfigId::IncludedFileNames), ';');
    // strtol gives 0 for text that is not a number, so no file sizes are read then. Otherwise the
    // files read are the fewer of the names and the count: with names "a;b;c" and a count of 2,
    // only two are read.
    const long count = std::strtol(configValue(block, ConfigId::IncludedFileCount).c_str(), nullptr, 10);
    for (size_t i = 0; i < names.size() && static_cast<long>(i) < count && input.failure.empty(); ++i) {
        const std::string what = "included file '" + names[i] + "'";
        const uint64_t size = input.little(8, what);
        CarriedFile file{names[i], size};
        file.runtime = caseFreeName(names[i]) == kRuntimeArchiveName;
        // The runtime archive is read whole only when it fits in the content; a larger size goes
        // to skip, which records that the block ends inside it.
        if (file.runtime && size <= input.end - input.position) {
            std::vector<uint8_t> archive(static_cast<size_t>(size));
            if (input.bytes(archive.data(), size, what)) {
                // Each byte is XORed with kScrambleByte before the archive is inspected as gzip or
                // tar data.
                for (uint8_t& b : archive) b ^= kScrambleByte;
                file.javaVersion = inspectRuntimeArchive(archive.data(), archive.size()).javaVersion;
                file.runtimeForm = isBlockedArchive(archive.data(), archive.size()) ? "blocked gzip" : "not blocked";
            }
        } else {
            input.skip(size, what);
        }
        contents.files.push_back(std::move(file));
    }
    // The installer data section: big-endian, for the Java side, which reads it where the launcher's
    // extraction ended. Entries 2002 and 2003 that name fewer files than the block carries move that point.
    if (input.failure.empty() && input.position < input.end) {
        const uint64_t start = input.position;
        // When the magic is missing, the problem is kept for the listing and the failure is
        // cleared, so the file still reads; readSetupFile then skips the rest of the content into
        // the CRC.
        if (input.big(4, "the data section's magic") != kBlockMagic || !input.failure.empty()) {
            contents.dataSectionProblem = "no installer data section at offset " + std::to_string(start) +
                                          ", where the launcher's extraction ends";
            input.failure.clear();
            return true;
        }
        const uint64_t dataCount = input.big(4, "the data file count");
        for (uint64_t i = 0; i < dataCount && input.failure.empty(); ++i) {
            std::string name = input.text(input.big(2, "a data file name"), "a data file name");
            const std::string what = "data file '" + name + "'";
            const uint64_t size = input.big(8, what);
            input.skip(size, what);
            contents.dataFiles.push_back({std::move(name), size});
        }
    }
    return input.failure.empty();
}

template <typename Text>
std::string entryLines(std::span<const IdInfo> names, const std::vector<std::pair<int32_t, Text>>& entries) {
    std::string out;
    for (const auto& [id, text] : entries) {
        const auto named = std::find_if(names.begin(), names.end(), [id](const IdInfo& info) { return info.id == id; });
        out += "  " + std::to_string(id) + "  " + (named != names.end() ? named->name : "(no name)") + "  " +
               quotedText(text) + "\n";
    }
    return out;
}

// `sources` is indexed from `first` onward, so a single list can cover the included files (first
// 0) and then the data files (first = the number of included files).
std::string fileLines(const std::vector<CarriedFile>& files, const std::vector<std::string>& sources, size_t first) {
    std::string out;
    for (size_t i = 0; i < files.size(); ++i) {
        out += "  " + files[i].name + "  " + std::to_string(files[i].size) + " bytes";
        // Only files recognized as the runtime archive get a Java version note. Data files are
        // made with runtime false, so they never get one.
        if (files[i].runtime) out += files[i].javaVersion.empty() ? ", Java version not known (no JAVA_VERSION in a release file)"
                                                                  : ", Java " + files[i].javaVersion;
        if (!files[i].runtimeForm.empty()) out += "  runtime, " + files[i].runtimeForm;
        if (first + i < sources.size()) out += "  from " + sources[first + i];
        out += "\n";
    }
    return out;
}

}  // namespace

bool readSetupFile(const std::filesystem::path& path, SetupContents& contents, std::string& error) {
    // Resets the contents so that a failed read leaves nothing from an earlier call.
    contents = SetupContents{};
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (!in || ec) {
        error = "cannot read " + displayPath(path) + ": " + (ec ? ec.message() : systemReason());
        return false;
    }
    const auto readAt = [&in](uint64_t offset, void* data, size_t size) {
        // The state is cleared before seeking, because a failed read leaves the stream failed and
        // seekg would do nothing.
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(in);
    };
    PeLayout layout;
    const PeHeaderFault fault = readPeLayout(readAt, layout);
    in.clear();
    if (fault != PeHeaderFault::None) {
        error = displayPath(path) + ": " + peHeaderFaultText(fault);
        return false;
    }
    // blockOffset is recorded before the header is checked.
    contents.blockOffset = layout.end;
    // `end` starts as the file size, so the header reads are bounded by the file until the content
    // length is known.
    BlockInput input{in, layout.end, fileSize};
    // The offset is compared with the file size first, because an offset past the end would make
    // end - position wrap in bytes.
    if (layout.end > fileSize || input.little(4, "the block header") != kBlockMagic) {
        error = displayPath(path) + ": no setup block after the last section (offset " + std::to_string(layout.end) +
                "): a launcher image, or not built by mkmedia";
        return false;
    }
    contents.checkFlag = static_cast<uint32_t>(input.little(4, "the block header"));
    contents.storedCrc = static_cast<uint32_t>(input.little(4, "the block header"));
    contents.contentLength = input.little(8, "the block header");
    if (input.failure.empty() && contents.contentLength > fileSize - input.position) {
        input.failure = "the block's length (" + std::to_string(contents.contentLength) +
                        " bytes) reaches beyond the end of the file";
    }
    if (input.failure.empty()) {
        // From here on, reads are bounded by the content and every byte is counted into the CRC.
        input.end = input.position + contents.contentLength;
        input.counted = true;
        // What the content does not account for is read into the CRC as well.
        if (readContent(input, contents)) input.skip(input.end - input.position, "the installer data section");
        contents.contentCrc = input.crc;
        // These are the bytes after the content, past what the header accounts for.
        contents.trailingBytes = fileSize - input.end;
    }
    if (!input.failure.empty()) {
        error = displayPath(path) + ": " + input.failure;
        return false;
    }
    return true;
}

std::string contentsListing(const SetupContents& contents, const std::vector<std::string>& sources) {
    const MediaDescription& block = contents.block;
    char crc[32];
    // The stored CRC is printed as eight hex digits: 0x1A2B prints as 00001A2B.
    std::snprintf(crc, sizeof crc, "%08X", contents.storedCrc);
    std::string out = "block at offset " + std::to_string(contents.blockOffset) + ": " +
                      std::to_string(contents.contentLength) + " bytes of content, check flag " +
                      std::to_string(contents.checkFlag) + ", CRC-32 " + crc +
                      (contents.storedCrc == contents.contentCrc ? " (matches the content)" : " (does NOT match the content)") +
                      "\n";
    out += "\nconfiguration entries (" + std::to_string(block.config.size()) + "):\n";
    out += entryLines(configIds(), block.config);
    out += "\nmessages (" + std::to_string(block.messages.size()) + "):\n";
    out += entryLines(messageIds(), block.messages);
    for (const LanguageBlock& language : block.languages) {
        out += "\nlanguage " + language.code + " (" + std::to_string(language.messages.size()) + " messages):\n";
        out += entryLines(messageIds(), language.messages);
    }
    out += "\nincluded files (" + std::to_string(contents.files.size()) + "):\n";
    out += fileLines(contents.files, sources, 0);
    out += "\ndata files (" + std::to_string(contents.dataFiles.size()) + "):\n";
    out += fileLines(contents.dataFiles, sources, contents.files.size());
    if (!contents.dataSectionProblem.empty()) out += "  " + contents.dataSectionProblem + "\n";
    return out;
}

}  // namespace mkmedia
