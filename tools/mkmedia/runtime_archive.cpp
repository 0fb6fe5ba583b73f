#include "runtime_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <span>

#include "gzip_members.h"
#include "jvm_folders.h"
#include "media_description.h"
#include "pe_image.h"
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

std::string joinedPieces(const std::vector<std::string>& pieces, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path.append(i ? "\\" : "").append(pieces[i]);
    return path;
}

// Enough of a file to hold the headers of an executable image, or a "release" file.
constexpr size_t kHeadBytes = 64 * 1024;

// The first bytes of the current entry's data; the rest is passed over by the next step.
std::vector<uint8_t> entryHead(TarReader& reader) {
    std::vector<uint8_t> head(static_cast<size_t>(std::min<long long>(reader.entry.size, kHeadBytes)));
    size_t filled = 0;
    while (filled < head.size()) {
        const int read = tarReadData(reader, reinterpret_cast<char*>(head.data() + filled), static_cast<unsigned>(head.size() - filled));
        if (read <= 0) break;
        filled += static_cast<size_t>(read);
    }
    head.resize(filled);
    return head;
}

// What an executable image is, from its first bytes: the launcher, a 64-bit Windows program, can
// load an x64 Windows image only.
std::string imageKind(std::span<const uint8_t> head, bool& x64) {
    x64 = false;
    const uint32_t magic = head.size() < 4 ? 0 : uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
    if (magic == 0x7F454C46) return "an ELF image (Linux)";
    // Mach-O, 32 and 64 bits, either byte order, and the universal (fat) form.
    for (uint32_t macho : {0xFEEDFACEu, 0xFEEDFACFu, 0xCEFAEDFEu, 0xCFFAEDFEu, 0xCAFEBABEu})
        if (magic == macho) return "a Mach-O image (macOS)";
    PeLayout layout;
    const PeHeaderFault fault = readPeLayout(head, layout);
    if (fault == PeHeaderFault::NoDosSignature) return "not an executable image";
    if (fault != PeHeaderFault::None) return std::string("a damaged Windows image (") + peHeaderFaultText(fault) + ")";
    x64 = layout.machine == kPeMachineX64 && layout.optionalMagic == kPeOptional64Magic;
    if (x64) return "an x64 Windows image";
    if (layout.machine == kPeMachineX86) return "a 32-bit (x86) Windows image";
    if (layout.machine == kPeMachineArm64) return "an ARM64 Windows image";
    char machine[64];
    snprintf(machine, sizeof machine, "a Windows image for machine 0x%04X", layout.machine);
    return machine;
}

// A "jvm.dll" of the archive.
struct JvmLibraryFile {
    std::string path;    // as the archive spells it
    std::string kind;    // what its headers say it is
    bool x64 = false;
};

// What the archive holds that decides whether the launcher can load the unpacked runtime.
struct RuntimeFiles {
    std::map<std::string, JvmLibraryFile> windowsLibraries = {};  // by case-free path: a later entry replaces
    std::string otherLibrary = {};  // the first libjvm of another system, with what it is
    bool javaInJre = false;         // jre\bin\java.exe
    std::map<std::string, std::vector<uint8_t>> releases = {};  // "release" and "jre\release"
};

void noteRuntimeFile(TarReader& reader, const std::vector<std::string>& pieces, RuntimeFiles& files) {
    std::vector<std::string> caseFree;
    for (const std::string& piece : pieces) caseFree.push_back(caseFreePiece(piece));
    const std::string path = joinedPieces(caseFree, caseFree.size()), &name = caseFree.back();
    if (name == kJvmLibraryName) {
        JvmLibraryFile& library = files.windowsLibraries[path];
        library.path = joinedPieces(pieces, pieces.size());
        library.kind = imageKind(entryHead(reader), library.x64);
    } else if (name.starts_with("libjvm.") && files.otherLibrary.empty()) {
        bool x64 = false;
        files.otherLibrary = joinedPieces(pieces, pieces.size()) + ", " + imageKind(entryHead(reader), x64);
    } else if (path == "jre\\bin\\java.exe") {
        files.javaInJre = true;
    } else if (path == "release" || path == "jre\\release") {
        files.releases[path] = entryHead(reader);
    }
}

// The unpacked runtime's folder is the launcher's Java home. Its java executable is jre\bin\java.exe
// when that exists (or a JDK is required), else bin\java.exe; the JVM library is looked for in the
// folders of that executable's bin directory and then in those of ..\jre\bin beside it.
std::string runtimeProblemOf(const RuntimeFiles& files, const JvmLookup& lookup) {
    const bool javaInJre = lookup.jdkRequired || files.javaInJre;
    const std::vector<std::string> binDirs = javaInJre ? std::vector<std::string>{"jre\\bin", "jre\\jre\\bin"}
                                                       : std::vector<std::string>{"bin", "jre\\bin"};
    std::vector<std::string> folders;
    if (!lookup.preferredFolder.empty()) folders.push_back(caseFreePiece(lookup.preferredFolder));
    folders.insert(folders.end(), std::begin(kJvmSubdirectories), std::end(kJvmSubdirectories));
    std::vector<const JvmLibraryFile*> lookedAt;
    for (const std::string& binDir : binDirs) {
        for (const std::string& folder : folders) {
            const auto found = files.windowsLibraries.find(binDir + "\\" + folder + "\\" + kJvmLibraryName);
            if (found == files.windowsLibraries.end()) continue;
            if (found->second.x64) return {};
            if (std::find(lookedAt.begin(), lookedAt.end(), &found->second) == lookedAt.end()) lookedAt.push_back(&found->second);
        }
    }
    std::string problem = "it is not a Windows x64 runtime: the 64-bit launcher loads an x64 " + binDirs[0] + "\\server\\" +
                          kJvmLibraryName + " or " + binDirs[0] + "\\client\\" + kJvmLibraryName + ", and ";
    if (!lookedAt.empty()) {
        for (size_t i = 0; i < lookedAt.size(); ++i) problem += (i ? "; " : "") + lookedAt[i]->path + " is " + lookedAt[i]->kind;
    } else if (!files.windowsLibraries.empty()) {
        problem += files.windowsLibraries.begin()->second.path +
                   " is not where it looks (pack the runtime's own folder: tar -C JAVA_HOME -czf jre.tar.gz .)";
    } else if (!files.otherLibrary.empty()) {
        problem += "it holds " + files.otherLibrary + " instead";
    } else {
        problem += "it holds no JVM library at all";
    }
    return problem;
}

// JAVA_VERSION of a "release" file: JAVA_VERSION="17.0.2".
std::string releaseJavaVersion(const std::vector<uint8_t>& release) {
    const std::string text(release.begin(), release.end()), key = "JAVA_VERSION=";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.starts_with(key)) continue;
        line.erase(0, key.size());
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        return line;
    }
    return {};
}

}  // namespace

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

RuntimeArchiveFindings inspectRuntimeArchive(const uint8_t* archive, size_t size, const JvmLookup& lookup) {
    RuntimeArchiveFindings findings;
    InflatedSource source{archive, size};
    if (!startInflating(source, archive)) {
        findings.unpackProblem = "zlib could not be initialized";
        return findings;
    }
    // The entries' data is passed over by the reader, but for the heads of the files that decide
    // whether the runtime loads; their paths are walked with the unpacking's rules, against the
    // shortest target folder the launcher can have.
    TarReader reader{{readInflated, &source}};
    TarTree written{caseFreePiece, kShortestTargetFolder};
    RuntimeFiles files;
    std::string writeRefusal;
    TarStep step;
    while (writeRefusal.empty() && (step = tarNextEntry(reader)) == TarStep::entry) {
        const TarPlacement placed = placeTarEntry(written, reader.entry);
        writeRefusal = placed.refusal;
        if (writeRefusal.empty() && reader.entry.kind.regular && !placed.pieces.empty()) noteRuntimeFile(reader, placed.pieces, files);
    }
    if (source.gzip) inflateEnd(&source.stream);
    std::string& problem = findings.unpackProblem;
    if (!writeRefusal.empty()) problem = "it stops with \"" + writeRefusal + "\"";
    else if (step == TarStep::end) problem.clear();
    else if (!source.problem.empty()) problem = source.problem;
    else if (!source.gzip && (size < kTarRecordSize || !isTarHeader(reinterpret_cast<const char*>(archive))))
        problem = "neither gzip data nor a tar archive";
    else if (reader.noFile) problem = "the tar archive holds no file";
    else if (reader.cut) problem = "the tar archive is cut off inside an entry";
    else problem = "it stops with \"" + reader.refusal + "\"";
    if (!problem.empty()) return findings;
    findings.runtimeProblem = runtimeProblemOf(files, lookup);
    for (const char* release : {"release", "jre\\release"}) {
        const auto found = files.releases.find(release);
        if (found != files.releases.end()) {
            findings.javaVersion = releaseJavaVersion(found->second);
            break;
        }
    }
    return findings;
}

std::string runtimeArchiveProblem(const std::vector<uint8_t>& archive, const JvmLookup& lookup) {
    return runtimeArchiveProblem(archive.data(), archive.size(), lookup);
}

std::string runtimeArchiveProblem(const uint8_t* archive, size_t size, const JvmLookup& lookup) {
    const RuntimeArchiveFindings findings = inspectRuntimeArchive(archive, size, lookup);
    return findings.unpackProblem.empty() ? findings.runtimeProblem : findings.unpackProblem;
}

std::string runtimeUnpackProblem(const std::vector<uint8_t>& archive) {
    return inspectRuntimeArchive(archive.data(), archive.size()).unpackProblem;
}

std::string runtimeArchiveRefusal(const std::string& where, const std::vector<uint8_t>& archive, const JvmLookup& lookup) {
    const RuntimeArchiveFindings findings = inspectRuntimeArchive(archive.data(), archive.size(), lookup);
    if (!findings.unpackProblem.empty()) return where + " is not a runtime the launcher can unpack: " + findings.unpackProblem;
    if (!findings.runtimeProblem.empty()) return where + " is not a runtime the launcher can load: " + findings.runtimeProblem;
    return {};
}

}  // namespace mkmedia
