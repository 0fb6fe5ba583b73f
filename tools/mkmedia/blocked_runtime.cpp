/*
 * Rewrites the included runtime archive as a run of independent gzip members, each over one piece
 * of its tar data. blockedArchive reads the tar data piece by piece through readArchiveData.
 * appendMember compresses each piece with one reused raw-deflate stream and writes the member
 * header and gzip trailer itself; an empty member ends the run. blockIncludedRuntime applies this
 * to the description's runtime file, checks the result with runtimeUnpackProblem and stores it as
 * in-memory bytes.
 */
#include "blocked_runtime.h"

#include <zlib.h>

#include <algorithm>

#include "file_bytes.h"
#include "gzip_members.h"
#include "launcher_rules.h"
#include "little_endian.h"
#include "runtime_archive.h"

namespace mkmedia {

namespace {

// Appends one member over `size` bytes of tar data; false when zlib fails.
bool appendMember(z_stream& stream, const uint8_t* piece, size_t size, std::vector<uint8_t>& out) {
    // Resetting the stream makes each member independent of the ones before it. Room is reserved
    // for the header, deflateBound's worst case and the trailer, so one Z_FINISH call must end the
    // stream.
    if (deflateReset(&stream) != Z_OK) return false;
    const size_t start = out.size();
    out.resize(start + kBlockedMemberHeaderSize + deflateBound(&stream, static_cast<uLong>(size)) + kGzipTrailerSize);
    stream.next_in = const_cast<Bytef*>(piece);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data() + start + kBlockedMemberHeaderSize;
    stream.avail_out = static_cast<uInt>(out.size() - start - kBlockedMemberHeaderSize - kGzipTrailerSize);
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
    uint8_t* trailer = stream.next_out;
    // The gzip trailer: CRC-32 of the uncompressed piece, then its size. The leading :: selects
    // zlib's crc32, not the one in this namespace.
    writeLittleEndian(trailer, static_cast<uint32_t>(::crc32(::crc32(0, nullptr, 0), piece, static_cast<uInt>(size))), 4);
    writeLittleEndian(trailer + 4, static_cast<uint32_t>(size), 4);
    // Header, compressed data and trailer. The header can be written only now that this length is
    // known, and the unused reserve is then cut off.
    const size_t length = static_cast<size_t>(trailer + kGzipTrailerSize - (out.data() + start));
    putBlockedMemberHeader(out.data() + start, static_cast<uint32_t>(length));
    out.resize(start + length);
    return true;
}

}  // namespace

bool blockedArchive(const std::vector<uint8_t>& archive, std::vector<uint8_t>& blocked, std::string& problem,
                    size_t pieceSize) {
    // Pieces are capped at kLargestBlockedPiece whatever the caller asks for.
    pieceSize = std::min<size_t>(pieceSize, kLargestBlockedPiece);
    blocked.clear();
    z_stream stream{};
    // Raw deflate data: the gzip header and trailer are written here.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        problem = "zlib could not be initialized";
        return false;
    }
    bool deflated = true;
    problem = readArchiveData(archive.data(), archive.size(), pieceSize, [&](const uint8_t* piece, size_t size) {
        // Once a member fails, && skips appendMember, so no further members are added.
        deflated = deflated && appendMember(stream, piece, size, blocked);
    });
    // The empty member that ends the archive.
    deflated = deflated && appendMember(stream, nullptr, 0, blocked);
    deflateEnd(&stream);
    // A problem reading the archive is reported ahead of a zlib failure.
    if (problem.empty() && !deflated) problem = "zlib could not compress it";
    return problem.empty();
}

bool isBlockedArchive(const uint8_t* data, size_t size) { return blockedMemberLength(data, size) != 0; }

bool blockIncludedRuntime(MediaDescription& d, std::string& error) {
    if (!d.blockRuntime) return true;
    for (IncludedFile& file : d.files) {
        if (caseFreeName(file.name) != kRuntimeArchiveName) continue;
        std::vector<uint8_t> original = file.bytes;
        std::string why;
        if (!file.useBytes && !readWholeFile(file.source, original, &why)) {
            error = "'" + file.name + "': " + why;
            return false;
        }
        std::vector<uint8_t> blocked;
        // An archive the launcher cannot unpack stays as it is, for the builder's check to refuse.
        if (!runtimeUnpackProblem(original).empty() || !blockedArchive(original, blocked, why)) continue;
        // The rewritten archive must pass the same unpack check as the original did.
        why = runtimeUnpackProblem(blocked);
        if (!why.empty()) {
            error = "'" + file.name + "' (" + displayPath(file.source) + ") rewritten as blocked gzip would not unpack: " + why;
            return false;
        }
        // With useBytes set, buildBlock takes these bytes instead of reading the source file.
        file.bytes = std::move(blocked);
        file.useBytes = true;
    }
    return true;
}

}  // namespace mkmedia
