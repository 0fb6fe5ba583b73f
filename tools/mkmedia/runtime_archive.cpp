#include "runtime_archive.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>

#include "media_description.h"
#include "tar_entries.h"

namespace mkmedia {

namespace {

bool startsGzipMember(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

// The archive's tar data, inflated as zlib's file reading does: a gzip file may hold several members
// one after the other, each read to its trailer (inflate checks its check value and length), and
// bytes after a member that start no other one are ignored; data without the gzip signature passes
// through as it is, so a plain tar unpacks too.
struct InflatedSource {
    const std::vector<uint8_t>& archive;
    bool gzip = startsGzipMember(archive.data(), archive.size());
    z_stream stream{};
    bool ended = false;
    std::string problem = {};
};

int readInflated(void* context, char* data, unsigned size) {
    InflatedSource& source = *static_cast<InflatedSource*>(context);
    if (!source.problem.empty()) return -1;
    z_stream& stream = source.stream;
    if (!source.gzip) {
        const unsigned taken = static_cast<unsigned>(std::min<size_t>(size, stream.avail_in));
        std::copy_n(stream.next_in, taken, data);
        stream.next_in += taken;
        stream.avail_in -= taken;
        return static_cast<int>(taken);
    }
    stream.next_out = reinterpret_cast<Bytef*>(data);
    stream.avail_out = size;
    while (stream.avail_out > 0 && !source.ended) {
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            if (startsGzipMember(stream.next_in, stream.avail_in)) inflateReset(&stream);
            else source.ended = true;
        } else if (status != Z_OK) {
            source.problem = status == Z_BUF_ERROR ? "the gzip data is cut off"
                                                   : std::string("the gzip data is damaged: ") + (stream.msg ? stream.msg : "error");
            return -1;
        }
    }
    return static_cast<int>(size - stream.avail_out);
}

// An entry's name as the unpacking writes it: its pieces joined by backslashes, "." and empty pieces
// left out.
std::string entryPathName(const std::string& name) {
    std::string path;
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        if (end > start && name.compare(start, end - start, ".") != 0) {
            if (!path.empty()) path += '\\';
            path.append(name, start, end - start);
        }
        start = end + 1;
    }
    return path;
}

// What the unpacking refuses while it writes: two spellings of one path (Windows writes both to one
// file; letters beyond ASCII are not compared here) and a hard link to a file no earlier entry wrote.
struct WrittenNames {
    std::map<std::string, std::string> spellings;  // by the case-free form of each path and folder
    std::set<std::string> files;                   // case-free

    std::string take(const TarEntry& entry) {
        const bool link = entry.type == '1';
        if (!entry.kind.regular && !entry.kind.directory && !link) return {};
        const std::string path = entryPathName(entry.name);
        for (size_t end = 0; end <= path.size(); ++end) {
            if (end < path.size() && path[end] != '\\') continue;
            const std::string spelled = path.substr(0, end);
            const auto [known, added] = spellings.try_emplace(caseFreeName(spelled), spelled);
            if (!added && known->second != spelled) return "entry names differ only in case: " + spelled;
        }
        if (link && !files.contains(caseFreeName(entryPathName(entry.linkName))))
            return "hard link to a file not unpacked before: " + entry.linkName;
        if (!entry.kind.directory) files.insert(caseFreeName(path));
        return {};
    }
};

}  // namespace

std::string runtimeArchiveProblem(const std::vector<uint8_t>& archive) {
    InflatedSource source{archive};
    source.stream.next_in = const_cast<Bytef*>(archive.data());
    source.stream.avail_in = static_cast<uInt>(archive.size());
    // 16 + 15: gzip wrapping, the largest window.
    if (source.gzip && inflateInit2(&source.stream, 16 + MAX_WBITS) != Z_OK) return "zlib could not be initialized";
    // The entries' data is passed over by the reader.
    TarReader reader{{readInflated, &source}};
    WrittenNames written;
    std::string writeRefusal;
    TarStep step;
    while (writeRefusal.empty() && (step = tarNextEntry(reader)) == TarStep::entry) writeRefusal = written.take(reader.entry);
    if (source.gzip) inflateEnd(&source.stream);
    if (!writeRefusal.empty()) return "it stops with \"" + writeRefusal + "\"";
    if (step == TarStep::end) return {};
    if (!source.problem.empty()) return source.problem;
    if (!source.gzip && (archive.size() < kTarRecordSize || !isTarHeader(reinterpret_cast<const char*>(archive.data()))))
        return "neither gzip data nor a tar archive";
    if (reader.noFile) return "the tar archive holds no file";
    if (reader.cut) return "the tar archive is cut off inside an entry";
    return "it stops with \"" + reader.refusal + "\"";
}

}  // namespace mkmedia
