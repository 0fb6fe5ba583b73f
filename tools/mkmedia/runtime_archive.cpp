#include "runtime_archive.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "included_name.h"
#include "tar_records.h"

namespace mkmedia {

namespace {

// Walks the tar records of the unpacked stream as they arrive.
struct TarWalk {
    std::array<char, kTarRecordSize> record{};
    size_t filled = 0;
    long long skip = 0;        // data and padding of the current entry still to pass over
    bool extendedName = false; // the next header's name comes from an extension entry before it
    bool ended = false;        // a zero record was seen that no header follows
    int zeroRecords = 0;
    bool hasFile = false;
    bool sawHeader = false;
    std::string problem;

    void header() {
        sawHeader = true;
        if (isTarZeroRecord(record.data())) {
            ++zeroRecords;
            ended = zeroRecords == 2;
            return;
        }
        // GNU tar stops at the first zero record, and some writers leave other bytes after it; only
        // another entry there, which would be lost, is damage.
        if (zeroRecords > 0) {
            if (isTarHeader(record.data())) problem = "a lone zero record inside the archive";
            ended = true;
            return;
        }
        if (!hasTarMagic(record.data())) {
            problem = "a header without the \"ustar\" magic (not a tar archive, or damaged)";
            return;
        }
        if (!tarChecksumMatches(record.data())) {
            problem = "a header's check sum is wrong";
            return;
        }
        const long long size = tarEntrySize(record.data());
        const char type = record[kTarTypeOffset];
        const std::string name = tarHeaderName(record.data());
        if (size < 0) {
            problem = "entry '" + name + "' has a size this unpacking does not take";
            return;
        }
        if (type == 'S' || type == 'M') {
            problem = "entry '" + name + "' is a sparse file or continues another volume, which this unpacking refuses";
            return;
        }
        const bool extension = type == 'L' || type == 'K' || type == 'x' || type == 'X' || type == 'g';
        const TarEntryKind kind = tarEntryKind(type, name);
        const bool regular = !extension && (kind.regular || type == '1');
        if ((regular || kind.directory) && !extendedName && !staysInsideFolder(name)) {
            problem = "entry '" + name + "' would be written outside the runtime's folder";
            return;
        }
        hasFile = hasFile || regular;
        if (!extension || type == 'x' || type == 'X' || type == 'L') extendedName = extension;
        skip = extension || kind.hasData ? size + tarPadding(size) : 0;
    }

    void take(const char* data, size_t size) {
        while (size > 0 && problem.empty()) {
            if (ended) return;  // what follows the end of the archive is only read for the trailer
            if (skip > 0) {
                const size_t passed = static_cast<size_t>(std::min<long long>(skip, static_cast<long long>(size)));
                skip -= static_cast<long long>(passed);
                data += passed;
                size -= passed;
                continue;
            }
            const size_t copied = std::min(size, record.size() - filled);
            std::copy_n(data, copied, record.data() + filled);
            filled += copied;
            data += copied;
            size -= copied;
            if (filled == record.size()) {
                filled = 0;
                header();
            }
        }
    }
};


bool startsGzipMember(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

// What the walk found wrong, once all data went through it.
std::string walkProblem(const TarWalk& walk) {
    if (!walk.problem.empty()) return walk.problem;
    if (walk.filled != 0 && !walk.sawHeader) return "neither gzip data nor a tar archive";
    // Some writers end the data with a part of a zero record; that ends the archive as a whole one does.
    const bool zeroRest = walk.skip == 0 && isTarZero(walk.record.data(), walk.filled);
    if (walk.skip > 0 || (walk.filled != 0 && walk.zeroRecords == 0 && !zeroRest)) return "the tar archive is cut off inside an entry";
    if (!walk.hasFile) return "the tar archive holds no file";
    return {};
}

}  // namespace

std::string runtimeArchiveProblem(const std::vector<uint8_t>& archive) {
    TarWalk walk;
    // zlib's file reading, which the launcher uses, passes data without the gzip signature through
    // as it is: a plain tar unpacks too.
    if (!startsGzipMember(archive.data(), archive.size())) {
        walk.take(reinterpret_cast<const char*>(archive.data()), archive.size());
        return walkProblem(walk);
    }
    z_stream stream{};
    // 16 + 15: gzip wrapping, the largest window; inflate checks the trailer's check value and length.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return "zlib could not be initialized";
    std::array<char, 65536> out{};
    stream.next_in = const_cast<Bytef*>(archive.data());
    stream.avail_in = static_cast<uInt>(archive.size());
    std::string problem;
    // A gzip file may hold several members one after the other, each read to its trailer; like zlib's
    // file reading, bytes after a member that start no other one are ignored.
    while (problem.empty() && walk.problem.empty()) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        walk.take(out.data(), out.size() - stream.avail_out);
        if (status == Z_STREAM_END) {
            if (!startsGzipMember(stream.next_in, stream.avail_in)) break;
            inflateReset(&stream);
        } else if (status != Z_OK) {
            problem = status == Z_BUF_ERROR ? "the gzip data is cut off"
                                            : std::string("the gzip data is damaged: ") + (stream.msg ? stream.msg : "error");
        }
    }
    inflateEnd(&stream);
    return problem.empty() ? walkProblem(walk) : problem;
}

}  // namespace mkmedia
