#include "runtime_archive.h"

#include <zlib.h>

#include <algorithm>

#include "gzip_members.h"
#include "media_description.h"
#include "tar_entries.h"
#include "tar_paths.h"

namespace mkmedia {

namespace {

bool startsGzipMember(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

// zlib takes its input in pieces of at most 4 GiB; these are smaller.
constexpr size_t kLargestInputPiece = 1u << 30;

// The archive's tar data, inflated as zlib's file reading does: a gzip file may hold several members
// one after the other, each read to its trailer (inflate checks its check value and length), and
// bytes after a member that start no other one are ignored; data without the gzip signature passes
// through as it is, so a plain tar unpacks too. A blocked archive is read as the launcher's threads
// read it (gzip_members.h): every member's length field must be its length, and the archive ends
// with its empty member and nothing after it.
struct InflatedSource {
    const uint8_t* data;
    size_t size;
    bool gzip = startsGzipMember(data, size);
    bool blocked = gzip && blockedMemberLength(data, size) != 0;
    z_stream stream{};
    bool ended = false;
    std::string problem = {};
    const uint8_t* member = data;  // where the current member starts

    // What is not yet read of the archive, from stream.next_in on.
    size_t rest() const { return size - static_cast<size_t>(stream.next_in - data); }
};

// At the end of a member of a blocked archive: why it is not one the launcher reads; empty when it is.
std::string blockedMemberProblem(InflatedSource& source) {
    const size_t length = static_cast<size_t>(source.stream.next_in - source.member);
    const std::string where = "the blocked gzip member at offset " + std::to_string(source.member - source.data);
    if (blockedMemberLength(source.member, length) != length)
        return where + " does not carry its length (" + std::to_string(length) + " bytes)";
    // (each member is inflated from a reset stream: its counts are the member's)
    if (length > kLargestBlockedMember || source.stream.total_out > kLargestBlockedPiece)
        return where + " is larger than the launcher takes";
    const bool last = !startsGzipMember(source.stream.next_in, source.rest());
    if (last && source.rest() != 0) return "bytes follow the last blocked gzip member";
    if (last && source.stream.total_out != 0) return "the blocked gzip data does not end with its empty member";
    source.member = source.stream.next_in;
    return {};
}

int readInflated(void* context, char* data, unsigned size) {
    InflatedSource& source = *static_cast<InflatedSource*>(context);
    if (!source.problem.empty()) return -1;
    z_stream& stream = source.stream;
    if (!source.gzip) {
        const unsigned taken = static_cast<unsigned>(std::min<size_t>(size, source.rest()));
        std::copy_n(stream.next_in, taken, data);
        stream.next_in += taken;
        return static_cast<int>(taken);
    }
    stream.next_out = reinterpret_cast<Bytef*>(data);
    stream.avail_out = size;
    while (stream.avail_out > 0 && !source.ended) {
        if (stream.avail_in == 0) stream.avail_in = static_cast<uInt>(std::min(source.rest(), kLargestInputPiece));
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            if (source.blocked && !(source.problem = blockedMemberProblem(source)).empty()) return -1;
            if (startsGzipMember(stream.next_in, source.rest())) inflateReset(&stream);
            else source.ended = true;
        } else if (status != Z_OK) {
            source.problem = status == Z_BUF_ERROR ? "the gzip data is cut off"
                                                   : std::string("the gzip data is damaged: ") + (stream.msg ? stream.msg : "error");
            return -1;
        }
    }
    return static_cast<int>(size - stream.avail_out);
}

// Starts the reading of `archive`; false when zlib cannot.
bool startInflating(InflatedSource& source, const uint8_t* archive) {
    source.stream.next_in = const_cast<Bytef*>(archive);
    // 16 + 15: gzip wrapping, the largest window.
    return !source.gzip || inflateInit2(&source.stream, 16 + MAX_WBITS) == Z_OK;
}

// A name's piece as the builder compares names: letters beyond ASCII are not compared here.
std::string caseFreePiece(std::string_view piece) { return caseFreeName(std::string(piece)); }

}  // namespace

std::string runtimeArchiveProblem(const std::vector<uint8_t>& archive) { return runtimeArchiveProblem(archive.data(), archive.size()); }

std::string readArchiveData(const uint8_t* archive, size_t size, size_t pieceSize,
                            const std::function<void(const uint8_t*, size_t)>& take) {
    InflatedSource source{archive, size};
    if (!startInflating(source, archive)) return "zlib could not be initialized";
    std::vector<uint8_t> piece(pieceSize);
    int read;
    while ((read = readInflated(&source, reinterpret_cast<char*>(piece.data()), static_cast<unsigned>(pieceSize))) > 0) {
        take(piece.data(), static_cast<size_t>(read));
        if (static_cast<size_t>(read) < pieceSize) break;
    }
    if (source.gzip) inflateEnd(&source.stream);
    return read < 0 ? source.problem : std::string();
}

std::string runtimeArchiveProblem(const uint8_t* archive, size_t size) {
    InflatedSource source{archive, size};
    if (!startInflating(source, archive)) return "zlib could not be initialized";
    // The entries' data is passed over by the reader; their paths are walked with the unpacking's
    // rules, against the shortest target folder the launcher can have.
    TarReader reader{{readInflated, &source}};
    TarTree written{caseFreePiece, kShortestTargetFolder};
    std::string writeRefusal;
    TarStep step;
    while (writeRefusal.empty() && (step = tarNextEntry(reader)) == TarStep::entry)
        writeRefusal = placeTarEntry(written, reader.entry).refusal;
    if (source.gzip) inflateEnd(&source.stream);
    if (!writeRefusal.empty()) return "it stops with \"" + writeRefusal + "\"";
    if (step == TarStep::end) return {};
    if (!source.problem.empty()) return source.problem;
    if (!source.gzip && (size < kTarRecordSize || !isTarHeader(reinterpret_cast<const char*>(archive))))
        return "neither gzip data nor a tar archive";
    if (reader.noFile) return "the tar archive holds no file";
    if (reader.cut) return "the tar archive is cut off inside an entry";
    return "it stops with \"" + reader.refusal + "\"";
}

}  // namespace mkmedia
