#include "runtime_unpacking.h"

#include <commctrl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ansi_path.h"
#include "background_file_writer.h"
#include "blocked_gzip_reader.h"
#include "dialog_controls.h"
#include "error_exit.h"
#include "native_log.h"
#include "owned_handles.h"
#include "path_forms.h"
#include "process_end.h"
#include "resolve_path.h"
#include "startup_progress.h"
#include "tar_entries.h"
#include "tar_paths.h"

namespace {

// Reads of large entries: at least the gzip buffer, so that zlib inflates straight into it.
constexpr int kChunkSize = 1024 * 1024;
constexpr unsigned kGzipBufferSize = 128 * 1024;
constexpr DWORD kProgressIntervalMs = 200;
// Larger files are written as they are unpacked; smaller ones are unpacked whole and written by the
// background writers.
constexpr long long kLargestQueuedEntry = 4 * 1024 * 1024;

struct Archive {
    gzFile file;
    BlockedGzipReader* blocked;  // a blocked archive's members inflated on several threads; null: read with gzread
    std::wstring target;  // the target folder's full path, in its "\\?\" form
    HWND progressWindow;
    long long expectedSize;
    BackgroundFileWriter& writer;
    long long position = 0;  // bytes of tar data read so far: gztell is 32-bit on Windows
    DWORD lastProgress = 0;
    std::vector<char> buffer = std::vector<char>(kChunkSize);
    TarTree tree = {};  // what the entries made so far, with the rules for the next one
};

// The unpacking under way, for the end of the process: it is stopped, its writers with it, before the
// temporary directory is removed, and none starts afterwards.
struct UnpackingControl {
    std::mutex lock;
    BackgroundFileWriter* writer = nullptr;  // while an unpacking runs
    BlockedGzipReader* blocked = nullptr;    // its inflating threads, for a blocked archive
    DWORD thread = 0;                        // the thread that reads the archive
    std::atomic<bool> stopped{false};
    OwnedHandle idle{CreateEventW(nullptr, TRUE, TRUE, nullptr)};  // set while none runs
};

UnpackingControl& unpackingControl() {
    static UnpackingControl control;
    return control;
}

// Run by the end of the process, on the ending thread.
void stopUnpacking() {
    UnpackingControl& control = unpackingControl();
    bool elsewhere = false;
    {
        std::lock_guard<std::mutex> guard(control.lock);
        control.stopped.store(true);
        if (!control.writer) return;
        cancelFileWriters(*control.writer);
        if (control.blocked) stopBlockedReading(*control.blocked);
        elsewhere = control.thread != GetCurrentThreadId();
        // Ending from inside the unpacking: its threads must still be gone before anything is removed.
        if (!elsewhere) {
            if (control.blocked) finishBlockedReading(*control.blocked);
            finishFileWriters(*control.writer);
        }
    }
    // The reading thread leaves at its next step; it may be sending progress to this thread's window.
    if (elsewhere) waitAnsweringSentMessages(control.idle.get());
}

// False when the process is ending: nothing is unpacked then.
bool beginUnpacking(BackgroundFileWriter& writer, BlockedGzipReader* blocked) {
    addThreadStopHook(stopUnpacking);
    UnpackingControl& control = unpackingControl();
    std::lock_guard<std::mutex> guard(control.lock);
    if (control.stopped.load()) return false;
    control.writer = &writer;
    control.blocked = blocked;
    control.thread = GetCurrentThreadId();
    ResetEvent(control.idle.get());
    return true;
}

// After the writers and the inflating threads have finished.
void endUnpacking() {
    UnpackingControl& control = unpackingControl();
    std::lock_guard<std::mutex> guard(control.lock);
    control.writer = nullptr;
    control.blocked = nullptr;
    SetEvent(control.idle.get());
}

bool unpackingStopped() { return unpackingControl().stopped.load(); }

// gzread: what it read, or -1 when the data is damaged. At a cut stream gzread returns what it has
// and then 0, as at a good end; only gzerror tells them apart.
int readData(Archive& archive, char* data, unsigned size) {
    if (archive.blocked) {
        const int read = readBlocked(*archive.blocked, data, size);
        if (read > 0) archive.position += read;
        return read;
    }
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

std::string utf8Text(const std::wstring& wide) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string text(bytes > 0 ? (size_t)bytes : 0, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), text.data(), bytes, nullptr, nullptr);
    return text;
}

// A piece of a name as Windows compares names: without case, beyond ASCII too.
std::string caseFreePiece(std::string_view piece) {
    std::wstring wide = wideName(std::string(piece));
    if (!wide.empty()) CharUpperBuffW(wide.data(), (DWORD)wide.size());
    return utf8Text(wide);
}

// The entry's names in UTF-8, as the path rules read them.
void takeNamesAsUtf8(TarEntry& entry) {
    entry.name = utf8Text(wideName(entry.name));
    if (!entry.linkName.empty()) entry.linkName = utf8Text(wideName(entry.linkName));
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
    return extendedLengthPath(full);
}

// Writes a large entry while it is unpacked.
bool streamEntry(Archive& archive, TarReader& reader, const std::wstring& path, const std::string& name, long long size) {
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
        if (unpackingStopped()) return false;
        long long left = size - written;
        int wanted = left < kChunkSize ? (int)left : kChunkSize;
        int read = tarReadData(reader, archive.buffer.data(), (unsigned)wanted);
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

// A file the writers write is logged by the writer, as it creates it, so that the line comes after
// the file is made and the reading is not held up by the log.
bool extractEntry(Archive& archive, TarReader& reader, const std::string& name, std::wstring path, long long size) {
    if (size > kLargestQueuedEntry) {
        logExtracting(name, size);
        return streamEntry(archive, reader, path, name, size);
    }
    FileWriteJob job{std::move(path), name, std::vector<char>((size_t)size)};
    long long unpacked = 0;
    while (unpacked < size) {
        int read = tarReadData(reader, job.data.data() + unpacked, (unsigned)(size - unpacked));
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

// Makes the folders an entry's path names that no earlier entry made (many archives carry no
// directory entries) and returns the entry's absolute path. The path rules made sure that no file
// stands where one of them goes.
std::wstring makeEntryFolders(const Archive& archive, const TarPlacement& placed, bool directory) {
    std::wstring path = archive.target;
    const size_t folders = directory ? placed.pieces.size() : placed.pieces.size() - 1;
    for (size_t i = 0; i < placed.pieces.size(); ++i) {
        path.append(L"\\").append(wideName(placed.pieces[i]));
        if (i >= placed.madeFolders && i < folders) CreateDirectoryW(path.c_str(), nullptr);
    }
    return path;
}

// A hard link is written as a copy of its target, a file an earlier entry wrote (the path rules
// made sure of it).
bool copyLinkTarget(Archive& archive, const std::wstring& path, const std::string& linkName) {
    const std::wstring target = entryPath(archive, linkName);
    if (!waitForPath(archive.writer, target) || !waitForPath(archive.writer, path)) return false;
    if (!CopyFileW(target.c_str(), path.c_str(), FALSE)) {
        NativeLog::error(L"could not copy %S (error %d)", linkName.c_str(), (int)GetLastError());
        return false;
    }
    return true;
}

// The archive's data for the tar reader.
int readArchive(void* context, char* data, unsigned size) { return readData(*static_cast<Archive*>(context), data, size); }

// Reads the entries until the archive ends; true for a good end.
bool readEntries(Archive& archive) {
    TarReader reader{{readArchive, &archive}};
    for (;;) {
        if (unpackingStopped()) return false;
        const TarStep step = tarNextEntry(reader);
        if (step != TarStep::entry) {
            if (!reader.refusal.empty()) NativeLog::error(L"%S", reader.refusal.c_str());
            return step == TarStep::end;
        }
        TarEntry& entry = reader.entry;
        if (!entry.kind.known) NativeLog::log(L"entry type %S unknown: unpacked as a file", std::string(1, entry.type).c_str());
        const bool regular = entry.kind.regular, directory = entry.kind.directory, link = entry.type == '1';
        if (!regular && !directory && !link) continue;
        takeNamesAsUtf8(entry);
        const TarPlacement placed = placeTarEntry(archive.tree, entry);
        if (!placed.refusal.empty()) {
            NativeLog::error(L"%S", placed.refusal.c_str());
            return false;
        }
        // A folder's data (GNU tar's listing) the reader passes over.
        const std::wstring path = makeEntryFolders(archive, placed, directory);
        if (directory) continue;
        if (regular) showProgress(archive);
        if (!(regular ? extractEntry(archive, reader, entry.name, path, entry.size) : copyLinkTarget(archive, path, entry.linkName))) {
            NativeLog::error(L"extract file failed");
            return false;
        }
    }
}

}  // namespace

bool untarRuntime(const char* archivePath, const char* targetFolder, HWND progressWindow, long long expectedSize) {
    NativeLog::Batch lines;  // a line a file: written together, not opened and closed for each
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
        BlockedGzipReader blocked;
        // Memory that cannot be had is a problem of the archive, as damage is: it ends the unpacking
        // the same way, and the launcher removes its temporary directory.
        try {
            if (beginUnpacking(writer, &blocked)) {
                // A blocked archive is inflated on several threads; without them, zlib's reading
                // takes it as one stream.
                const bool parallel = startBlockedReading(blocked, openBlockedArchive(fromAnsiPath(archivePath).c_str()));
                if (parallel) NativeLog::log(L"blocked gzip: inflating on %d threads", (int)blocked.threads.size());
                Archive archive{file.get(), parallel ? &blocked : nullptr, std::move(target), progressWindow, expectedSize, writer};
                archive.tree.caseFree = caseFreePiece;
                archive.tree.targetUnits = archive.target.size();
                result = readEntries(archive);
            }
        } catch (const std::bad_alloc&) {
            NativeLog::error(L"out of memory while unpacking");
            result = false;
        }
        finishBlockedReading(blocked);
        if (!finishFileWriters(writer) && result) {
            NativeLog::error(L"extract file failed");
            result = false;
        }
        if (unpackingStopped()) NativeLog::log(L"unpacking stopped");
        endUnpacking();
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
