#include "runtime_archive.h"

#include <zlib.h>

#include <algorithm>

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
// through as it is, so a plain tar unpacks too.
struct InflatedSource {
    const uint8_t* data;
    size_t size;
    bool gzip = startsGzipMember(data, size);
    z_stream stream{};
    bool ended = false;
    std::string problem = {};

    // What is not yet read of the archive, from stream.next_in on.
    size_t rest() const { return size - static_cast<size_t>(stream.next_in - data); }
};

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

// A name's piece as the builder compares names: letters beyond ASCII are not compared here.
std::string caseFreePiece(std::string_view piece) { return caseFreeName(std::string(piece)); }

}  // namespace

std::string runtimeArchiveProblem(const std::vector<uint8_t>& archive) { return runtimeArchiveProblem(archive.data(), archive.size()); }

std::string runtimeArchiveProblem(const uint8_t* archive, size_t size) {
    InflatedSource source{archive, size};
    source.stream.next_in = const_cast<Bytef*>(archive);
    // 16 + 15: gzip wrapping, the largest window.
    if (source.gzip && inflateInit2(&source.stream, 16 + MAX_WBITS) != Z_OK) return "zlib could not be initialized";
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
