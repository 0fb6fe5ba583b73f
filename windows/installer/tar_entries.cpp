#include "tar_entries.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "included_name.h"

namespace {

constexpr long long kLongNameCapacity = 6000;  // with its closing zero byte
// Extended headers may carry extended attributes (macOS's packers write them there); this bounds
// the memory they take.
constexpr long long kLargestExtendedHeader = 16 * 1024 * 1024;
// What is passed over is read in pieces of this size: at least the gzip buffer, so that zlib
// inflates straight into it.
constexpr unsigned kSkipChunk = 1024 * 1024;

TarStep refuse(TarReader& reader, std::string reason, bool cut = false) {
    reader.refusal = std::move(reason);
    reader.cut = cut;
    return TarStep::refused;
}

// Passes over data by reading it: reading tests the data, and no seek offset limits the archive.
bool skip(TarReader& reader, long long bytes) {
    if (bytes > 0 && reader.scratch.empty()) reader.scratch.resize(kSkipChunk);
    while (bytes > 0) {
        const int read = reader.source.read(reader.source.context, reader.scratch.data(),
                                             (unsigned)std::min<long long>(bytes, kSkipChunk));
        if (read <= 0) {
            reader.cut = read == 0;
            return false;
        }
        bytes -= read;
    }
    return true;
}

// Reads the rest of the data, so that the source tests its check value and length.
bool readToTheEnd(TarReader& reader) {
    if (reader.scratch.empty()) reader.scratch.resize(kSkipChunk);
    int read;
    while ((read = reader.source.read(reader.source.context, reader.scratch.data(), kSkipChunk)) > 0) {
    }
    return read == 0;
}

// Reads the next header record. The archive ends at the end of the data or at a zero record (or a
// part of one at the end) that no header follows; that is a good end only once a file was read. Any
// other record without the magic or with a wrong check sum is damage.
TarStep readHeader(TarReader& reader, char* header) {
    int read = reader.source.read(reader.source.context, header, kTarRecordSize);
    if (read < 0) return refuse(reader, {});
    if (read == 0) {
        if (!reader.sawFile) {
            reader.noFile = true;
            return refuse(reader, "unexpected eof");
        }
        return TarStep::end;
    }
    // Some writers end the data with a part of a zero record; that ends the archive as a whole one does.
    const bool zeros = isTarZero(header, (size_t)read);
    if (read != kTarRecordSize && !zeros) return refuse(reader, "gzread failed", true);
    if (zeros) {
        if (read == kTarRecordSize) {
            // GNU tar stops at the first zero record, and some writers leave other bytes after it; only
            // another entry there, which would be lost, is damage.
            read = reader.source.read(reader.source.context, header, kTarRecordSize);
            if (read < 0) return refuse(reader, {});
            if (read == kTarRecordSize && !isTarZeroRecord(header) && isTarHeader(header))
                return refuse(reader, "a lone zero record inside the archive");
        }
        if (!reader.sawFile) {
            reader.noFile = true;
            return refuse(reader, "no magic number");
        }
        return readToTheEnd(reader) ? TarStep::end : refuse(reader, {});
    }
    if (!hasTarMagic(header)) return refuse(reader, "no magic number");
    if (!tarChecksumMatches(header)) return refuse(reader, "header check sum is wrong");
    return TarStep::entry;  // a header was read
}

// What extension entries ('L', 'K', pax 'x') say about the entry that follows them.
struct PendingNames {
    std::optional<std::string> path;
    std::optional<std::string> linkPath;
    std::optional<long long> size;
};

// A decimal number of a pax record; -1 when it is none or larger than this reader takes.
long long decimal(std::string_view text) {
    if (text.empty()) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > kTarLargestEntry) return -1;
    }
    return value;
}

// The records of a pax extended header, each "LENGTH KEY=VALUE\n"; the reason for a refusal when they
// are malformed or describe what this reader does not unpack as GNU tar would, otherwise empty.
std::string readPaxRecords(std::string_view data, bool global, PendingNames& pending) {
    while (!data.empty() && data.front() != 0) {
        const size_t space = data.find(' ');
        const long long length = space == std::string_view::npos ? -1 : decimal(data.substr(0, space));
        const std::string_view record =
            length <= (long long)space + 2 || length > (long long)data.size() || data[(size_t)length - 1] != '\n'
                ? std::string_view()
                : data.substr(space + 1, (size_t)length - space - 2);
        const size_t equals = record.find('=');
        const std::string_view key = record.substr(0, equals), value = record.substr(equals + 1);
        const bool named = key == "path" || key == "linkpath";
        // A zero byte cannot stand in a key, nor in a name.
        if (equals == std::string_view::npos || key.find('\0') != std::string_view::npos ||
            (named && value.find('\0') != std::string_view::npos))
            return "malformed extended header";
        // The data of a sparse file is a map and pieces of the file, not the file itself.
        if (key.starts_with("GNU.sparse.")) return "sparse files are not supported";
        // A global name or size would stand for every entry that follows.
        if (global && (named || key == "size")) return "global extended header sets " + std::string(key);
        if (key == "path") pending.path = std::string(value);
        else if (key == "linkpath") pending.linkPath = std::string(value);
        else if (key == "size") pending.size = decimal(value);  // -1 when out of range: refused with the entry
        data.remove_prefix((size_t)length);
    }
    return {};
}

// The data of an extension entry, read whole with its padding; false when refused.
bool readExtension(TarReader& reader, long long size, std::string& data) {
    data.assign((size_t)size, '\0');
    const int read = size > 0 ? reader.source.read(reader.source.context, data.data(), (unsigned)size) : 0;
    if (read != (int)size) {
        refuse(reader, "gzread failed for long file name", read >= 0);
        return false;
    }
    if (!skip(reader, tarPadding(size))) {
        refuse(reader, "gzseek 4 failed", reader.cut);
        return false;
    }
    return true;
}

}  // namespace

TarStep tarNextEntry(TarReader& reader) {
    // What the caller left of the previous entry's data: a folder's listing, a type's data not known.
    if (!skip(reader, reader.unread)) return refuse(reader, "gzseek 2 failed", reader.cut);
    if (!skip(reader, reader.padding)) return refuse(reader, "gzseek 3 failed", reader.cut);
    reader.unread = reader.padding = 0;
    char header[kTarRecordSize];
    PendingNames pending;
    std::string extension;
    for (;;) {
        const TarStep read = readHeader(reader, header);
        if (read != TarStep::entry) return read;
        long long size = tarEntrySize(header);
        const char type = header[kTarTypeOffset];
        // 'X': the pax extended header as Solaris' tar marked it.
        const bool pax = type == 'x' || type == 'X' || type == 'g';
        if (type == 'L' || type == 'K' || pax) {
            if (size < 0 || size >= (pax ? kLargestExtendedHeader : kLongNameCapacity))
                return refuse(reader, "long file name of " + std::to_string(size) + " bytes is too long");
            if (!readExtension(reader, size, extension)) return TarStep::refused;
            if (type == 'L') pending.path = extension.c_str();  // up to its zero byte
            if (type == 'K') pending.linkPath = extension.c_str();
            if (pax) {
                std::string reason = readPaxRecords(extension, type == 'g', pending);
                if (!reason.empty()) return refuse(reader, std::move(reason));
            }
            continue;  // global headers ('g') set no name or size, only what this reader does not use
        }
        if (type == 'S') return refuse(reader, "sparse files are not supported");
        if (type == 'M') return refuse(reader, "file continued from another volume");
        TarEntry& entry = reader.entry;
        entry.name = pending.path ? *pending.path : tarHeaderName(header);
        entry.linkName = pending.linkPath ? *pending.linkPath : tarFieldText(header, kTarLinkNameOffset, kTarLinkNameFieldSize);
        if (pending.size) size = *pending.size;
        if (size < 0) return refuse(reader, "entry size out of range");
        entry.type = type;
        entry.kind = tarEntryKind(type, entry.name);
        entry.size = entry.kind.hasData ? size : 0;
        const bool file = entry.kind.regular || type == '1';
        if ((file || entry.kind.directory) && !staysInsideFolder(entry.name))
            return refuse(reader, "unsafe entry name " + entry.name);
        reader.sawFile = reader.sawFile || file;
        reader.unread = entry.size;
        reader.padding = tarPadding(entry.size);
        return TarStep::entry;
    }
}

int tarReadData(TarReader& reader, char* data, unsigned size) {
    const int read = reader.source.read(reader.source.context, data, (unsigned)std::min<long long>(size, reader.unread));
    if (read > 0) reader.unread -= read;
    return read;
}
