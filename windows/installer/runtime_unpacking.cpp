#include "runtime_unpacking.h"

#include <commctrl.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

#include "ansi_path.h"
#include "background_file_writer.h"
#include "error_exit.h"
#include "included_name.h"
#include "native_log.h"
#include "owned_handles.h"
#include "resolve_path.h"
#include "startup_progress.h"
#include "tar_records.h"

namespace {

constexpr long long kLongNameCapacity = 6000;  // with its closing zero byte
// Extended headers may carry extended attributes (macOS's packers write them there); this bounds
// the memory they take.
constexpr long long kLargestExtendedHeader = 16 * 1024 * 1024;
// Reads of large entries and of what is passed over: at least the gzip buffer, so that zlib inflates
// straight into it.
constexpr int kChunkSize = 1024 * 1024;
constexpr unsigned kGzipBufferSize = 128 * 1024;
constexpr DWORD kProgressIntervalMs = 200;
// Larger files are written as they are unpacked; smaller ones are unpacked whole and written by the
// background writers.
constexpr long long kLargestQueuedEntry = 4 * 1024 * 1024;

struct Archive {
    gzFile file;
    std::wstring target;  // the target folder's full path, in its "\\?\" form
    HWND progressWindow;
    long long expectedSize;
    BackgroundFileWriter& writer;
    bool wroteFile = false;
    long long position = 0;  // bytes of tar data read so far: gztell is 32-bit on Windows
    DWORD lastProgress = 0;
    std::vector<char> buffer = std::vector<char>(kChunkSize);
    // Every path written so far, by its case-free key: Windows would merge two spellings into one.
    std::unordered_map<std::wstring, std::wstring> spellings = {};
    std::unordered_set<std::wstring> files = {};  // the keys of the files written, for hard links
};

// gzread: what it read, or -1 when the data is damaged. At a cut stream gzread returns what it has
// and then 0, as at a good end; only gzerror tells them apart.
int readData(Archive& archive, char* data, unsigned size) {
    int read = gzread(archive.file, data, size);
    int error = Z_OK;
    const char* message = gzerror(archive.file, &error);
    if (read < 0 || error != Z_OK) {
        NativeLog::error(L"gzread failed: %S", message);
        return -1;
    }
    archive.position += read;
    return read;
}

// Reads the rest of the data, so that the stream's check value and length are tested.
bool readToTheEnd(Archive& archive) {
    int read;
    while ((read = readData(archive, archive.buffer.data(), kChunkSize)) > 0) {
    }
    return read == 0;
}

enum class HeaderOutcome { header, end, failed };

// Reads the next header record. The archive ends at the end of the data or at a zero record (or a
// part of one at the end) that no header follows; that is a good end only once a regular file was
// written. Any other record without the magic or with a wrong check sum is damage.
HeaderOutcome readHeader(Archive& archive, char* header) {
    int read = readData(archive, header, kTarRecordSize);
    if (read < 0) return HeaderOutcome::failed;
    if (read == 0) {
        if (!archive.wroteFile) NativeLog::error(L"unexpected eof");
        return HeaderOutcome::end;
    }
    // Some writers end the data with a part of a zero record; that ends the archive as a whole one does.
    const bool zeros = isTarZero(header, (size_t)read);
    if (read != kTarRecordSize && !zeros) {
        NativeLog::error(L"gzread failed");
        return HeaderOutcome::failed;
    }
    if (zeros) {
        if (read == kTarRecordSize) {
            // GNU tar stops at the first zero record, and some writers leave other bytes after it; only
            // another entry there, which would be lost, is damage.
            read = readData(archive, header, kTarRecordSize);
            if (read < 0) return HeaderOutcome::failed;
            if (read == kTarRecordSize && !isTarZeroRecord(header) && isTarHeader(header)) {
                NativeLog::error(L"a lone zero record inside the archive");
                return HeaderOutcome::failed;
            }
        }
        if (!archive.wroteFile) {
            NativeLog::error(L"no magic number");
            return HeaderOutcome::end;
        }
        return readToTheEnd(archive) ? HeaderOutcome::end : HeaderOutcome::failed;
    }
    if (!hasTarMagic(header)) {
        NativeLog::error(L"no magic number");
        return HeaderOutcome::failed;
    }
    if (!tarChecksumMatches(header)) {
        NativeLog::error(L"header check sum is wrong");
        return HeaderOutcome::failed;
    }
    return HeaderOutcome::header;
}

void showProgress(Archive& archive) {
    if (!archive.progressWindow) return;
    float fraction = 0.0f;
    if (archive.expectedSize > 0) fraction = (float)archive.position / (float)archive.expectedSize;
    int position = 100 + (int)(fraction * 100.0f);
    if (position > 200) position = 200;
    SendDlgItemMessageW(archive.progressWindow, kProgressBarControl, PBM_SETPOS, (WPARAM)position, 0);
    archive.lastProgress = GetTickCount();
}

void showProgressWhenDue(Archive& archive) {
    if (archive.progressWindow && GetTickCount() - archive.lastProgress >= kProgressIntervalMs) showProgress(archive);
}

// Names are UTF-8 where they are valid UTF-8 (pax requires it, and other writers use it today);
// older archives carry the ANSI code page.
std::wstring wideName(const std::string& name) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), (int)name.size(), nullptr, 0);
    if (units <= 0) return fromAnsiPath(name);
    std::wstring wide((size_t)units, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), (int)name.size(), wide.data(), units);
    return wide;
}

// The absolute path of an entry: the name's pieces joined to the target folder by backslashes, "."
// and empty pieces left out. Taken as a "\\?\" path, no piece names a device ("aux.txt") and
// long paths work.
std::wstring entryPath(const Archive& archive, const std::string& name) {
    std::wstring path = archive.target;
    const std::wstring wide = wideName(name);
    for (size_t start = 0; start <= wide.size();) {
        size_t end = wide.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = wide.size();
        if (end > start && wide.compare(start, end - start, L".") != 0)
            path.append(L"\\").append(wide, start, end - start);
        start = end + 1;
    }
    return path;
}

// The full path of an existing folder as a "\\?\" path; empty when it is no folder.
std::wstring targetFolderPath(const char* folder) {
    std::wstring full = fullPathFromCurrentDirectory(fromAnsiPath(folder));
    DWORD attributes = full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    while (!full.empty() && full.back() == L'\\') full.pop_back();
    if (full.starts_with(L"\\\\?\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Writes a large entry while it is unpacked.
bool streamEntry(Archive& archive, const std::wstring& path, const std::string& name, long long size) {
    if (!waitForPath(archive.writer, path)) return false;  // an older copy is written first
    OwnedHandle out = createWrittenFile(path);
    if (!out) {
        recordOpenFailure(archive.writer, name);
        return false;
    }
    long long written = 0;
    // Zeros are not written but passed over, and the file's end set after the last of them: the file
    // system fills the gap, or keeps it as a hole where it can, so that a mostly empty file costs
    // neither the writes nor the disk space.
    long long zeros = 0;
    bool streamError = false;
    while (written < size) {
        long long left = size - written;
        int wanted = left < kChunkSize ? (int)left : kChunkSize;
        int read = readData(archive, archive.buffer.data(), (unsigned)wanted);
        if (read <= 0) break;
        written += read;
        showProgressWhenDue(archive);
        if (isTarZero(archive.buffer.data(), (size_t)read)) {
            zeros += read;
            continue;
        }
        if ((zeros > 0 && !SetFilePointerEx(out.get(), LARGE_INTEGER{.QuadPart = zeros}, nullptr, FILE_CURRENT)) ||
            !writeAll(out.get(), archive.buffer.data(), (size_t)read)) {
            streamError = true;
            break;
        }
        zeros = 0;
    }
    if (!streamError && zeros > 0 &&
        !(SetFilePointerEx(out.get(), LARGE_INTEGER{.QuadPart = zeros}, nullptr, FILE_CURRENT) && SetEndOfFile(out.get())))
        streamError = true;
    // A failed close is a failed write: the data may not have reached the disk.
    if (!out.close()) streamError = true;
    if (streamError) {
        NativeLog::error(L"stream error");
        return false;
    }
    if (written < size) {
        NativeLog::error(L"sizes don't match: %lld, %lld", written, size);
        return false;
    }
    return true;
}

// A file the writers write is logged by the writer, as it creates it: the log opens and closes its
// file for every line, which would otherwise hold up the reading once a file.
bool extractEntry(Archive& archive, const std::string& name, std::wstring path, long long size) {
    if (size > kLargestQueuedEntry) {
        logExtracting(name, size);
        return streamEntry(archive, path, name, size);
    }
    FileWriteJob job{std::move(path), name, std::vector<char>((size_t)size)};
    long long unpacked = 0;
    while (unpacked < size) {
        int read = readData(archive, job.data.data() + unpacked, (unsigned)(size - unpacked));
        if (read <= 0) break;
        unpacked += read;
    }
    if (unpacked < size) {
        logExtracting(name, size);
        NativeLog::error(L"sizes don't match: %lld, %lld", unpacked, size);
        return false;
    }
    showProgressWhenDue(archive);
    return queueFileWrite(archive.writer, std::move(job));
}

// Passes over data by reading it: gzseek takes a 32-bit offset on Windows, and reading tests the data.
bool skip(Archive& archive, long long bytes) {
    while (bytes > 0) {
        int read = readData(archive, archive.buffer.data(), (unsigned)std::min<long long>(bytes, kChunkSize));
        if (read <= 0) return false;
        bytes -= read;
    }
    return true;
}

// Before an entry is written: the case-free key of its path and of each of its folders inside the
// target stands for one spelling only ("Aa.txt" and "aa.txt" would be one file on Windows), and the
// folders are made the first time they are named, as many archives carry no directory entries.
bool prepareEntryPath(Archive& archive, const std::wstring& path) {
    for (size_t end = archive.target.size() + 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != L'\\') continue;
        std::wstring spelled = path.substr(0, end);
        auto [known, added] = archive.spellings.try_emplace(pathKey(spelled), spelled);
        if (!added && known->second != spelled) {
            NativeLog::error(L"entry names differ only in case: %s", spelled.c_str() + archive.target.size() + 1);
            return false;
        }
        if (added && end < path.size() && end > archive.target.size() + 1) {
            if (!waitForPath(archive.writer, spelled)) return false;  // a file of that name comes first
            CreateDirectoryW(spelled.c_str(), nullptr);
        }
    }
    return true;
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

// The records of a pax extended header, each "LENGTH KEY=VALUE\n"; false, logged, when they are
// malformed or describe what this reader does not write as GNU tar would.
bool readPaxRecords(std::string_view data, bool global, PendingNames& pending) {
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
            (named && value.find('\0') != std::string_view::npos)) {
            NativeLog::error(L"malformed extended header");
            return false;
        }
        // The data of a sparse file is a map and pieces of the file, not the file itself.
        if (key.starts_with("GNU.sparse.")) {
            NativeLog::error(L"sparse files are not supported");
            return false;
        }
        // A global name or size would stand for every entry that follows.
        if (global && (named || key == "size")) {
            NativeLog::error(L"global extended header sets %.*S", (int)key.size(), key.data());
            return false;
        }
        if (key == "path") pending.path = std::string(value);
        else if (key == "linkpath") pending.linkPath = std::string(value);
        else if (key == "size") pending.size = decimal(value);  // -1 when out of range: refused with the entry
        data.remove_prefix((size_t)length);
    }
    return true;
}

// The data of an extension entry, read whole with its padding.
bool readExtension(Archive& archive, long long size, std::string& data) {
    data.assign((size_t)size, '\0');
    if (size > 0 && readData(archive, data.data(), (unsigned)size) != (int)size) {
        NativeLog::error(L"gzread failed for long file name");
        return false;
    }
    if (!skip(archive, tarPadding(size))) {
        NativeLog::error(L"gzseek 4 failed");
        return false;
    }
    return true;
}

// A hard link is written as a copy of its target, which an earlier entry of the archive wrote.
bool copyLinkTarget(Archive& archive, const std::wstring& path, const std::string& linkName) {
    const std::wstring target = entryPath(archive, linkName);
    if (!staysInsideFolder(linkName) || !archive.files.contains(pathKey(target))) {
        NativeLog::error(L"hard link to a file not unpacked before: %S", linkName.c_str());
        return false;
    }
    if (!waitForPath(archive.writer, target) || !waitForPath(archive.writer, path)) return false;
    if (!CopyFileW(target.c_str(), path.c_str(), FALSE)) {
        NativeLog::error(L"could not copy %S (error %d)", linkName.c_str(), (int)GetLastError());
        return false;
    }
    return true;
}

// Reads the entries until the archive ends; true for a good end.
bool readEntries(Archive& archive) {
    char header[kTarRecordSize];
    PendingNames pending;
    std::string extension;
    for (;;) {
        HeaderOutcome outcome = readHeader(archive, header);
        if (outcome != HeaderOutcome::header) return outcome == HeaderOutcome::end && archive.wroteFile;
        long long size = tarEntrySize(header);
        const char type = header[kTarTypeOffset];
        // 'X': the pax extended header as Solaris' tar marked it.
        const bool pax = type == 'x' || type == 'X' || type == 'g';
        if (type == 'L' || type == 'K' || pax) {
            if (size < 0 || size >= (pax ? kLargestExtendedHeader : kLongNameCapacity)) {
                NativeLog::error(L"long file name of %lld bytes is too long", size);
                return false;
            }
            if (!readExtension(archive, size, extension)) return false;
            if (type == 'L') pending.path = extension.c_str();  // up to its zero byte
            if (type == 'K') pending.linkPath = extension.c_str();
            if (pax && !readPaxRecords(extension, type == 'g', pending)) return false;
            continue;  // global headers ('g') set no name or size, only what this reader does not use
        }
        if (type == 'S') {
            NativeLog::error(L"sparse files are not supported");
            return false;
        }
        if (type == 'M') {
            NativeLog::error(L"file continued from another volume");
            return false;
        }
        const std::string name = pending.path ? *pending.path : tarHeaderName(header);
        const std::string linkName = pending.linkPath ? *pending.linkPath : tarFieldText(header, kTarLinkNameOffset, kTarLinkNameFieldSize);
        if (pending.size) size = *pending.size;
        pending = {};
        if (size < 0) {
            NativeLog::error(L"entry size out of range");
            return false;
        }

        const TarEntryKind kind = tarEntryKind(type, name);
        if (!kind.known) NativeLog::log(L"entry type %S unknown: unpacked as a file", std::string(1, type).c_str());
        if (!kind.hasData) size = 0;
        const bool regular = kind.regular, directory = kind.directory;
        std::wstring path;
        if (regular || directory || type == '1') {
            if (!staysInsideFolder(name)) {
                NativeLog::error(L"unsafe entry name %S", name.c_str());
                return false;
            }
            path = entryPath(archive, name);
            if (!prepareEntryPath(archive, path)) return false;
        }
        if (directory) {
            if (!waitForPath(archive.writer, path)) return false;  // a file of that name comes first
            CreateDirectoryW(path.c_str(), nullptr);
            if (!skip(archive, size)) {  // GNU tar's listing, or the data of a type not known
                NativeLog::error(L"gzseek 2 failed");
                return false;
            }
        } else if (regular) {
            showProgress(archive);
            if (!extractEntry(archive, name, path, size)) {
                NativeLog::error(L"extract file failed");
                return false;
            }
            archive.files.insert(pathKey(path));
            archive.wroteFile = true;
        } else if (type == '1') {
            if (!copyLinkTarget(archive, path, linkName)) {
                NativeLog::error(L"extract file failed");
                return false;
            }
            archive.files.insert(pathKey(path));
            archive.wroteFile = true;
        } else if (!skip(archive, size)) {
            NativeLog::error(L"gzseek 2 failed");
            return false;
        }
        if (!skip(archive, tarPadding(size))) {
            NativeLog::error(L"gzseek 3 failed");
            return false;
        }
    }
}

}  // namespace

bool untarRuntime(const char* archivePath, const char* targetFolder, HWND progressWindow, long long expectedSize) {
    OwnedGzFile file(gzopen(archivePath, "rb"));
    if (!file) {
        NativeLog::error(L"Could not open gz-file");
        return false;
    }
    gzbuffer(file.get(), kGzipBufferSize);  // fewer, larger reads of the compressed archive
    bool result = false;
    std::wstring fatal;
    // Every path written is absolute: the current directory may change under the writers (a fatal
    // end moves it out of the temporary directory).
    std::wstring target = targetFolderPath(targetFolder);
    if (target.empty()) {
        NativeLog::error(L"could not use the folder %S (error %d)", targetFolder, (int)GetLastError());
    } else {
        BackgroundFileWriter writer;
        startFileWriters(writer);
        Archive archive{file.get(), std::move(target), progressWindow, expectedSize, writer};
        result = readEntries(archive);
        if (!finishFileWriters(writer) && result) {
            NativeLog::error(L"extract file failed");
            result = false;
        }
        fatal = writer.fatalText;
    }
    file.close();
    if (result) NativeLog::log(L"untaring JRE was successful");
    else NativeLog::error(L"untaring JRE was unsuccessful");
    // A file that could not be created ends the launcher, once no other thread writes and the archive
    // is closed, so that the temporary directory can be removed whole.
    if (!fatal.empty()) fatalText(fatal.c_str());
    return result;
}
