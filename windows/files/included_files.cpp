/*
 * Extracts the included files from the launcher's own setup file into its temporary directory. The
 * files are read in sequence from the included-files offset; each starts with its size and is
 * followed by that many scrambled bytes, written out through copyScrambled. Names come from the
 * configuration, are checked before any file is created, and may create one folder level. After
 * the last file, the current position is recorded as the start of the data that is not yet
 * extracted.
 */
#include "included_files.h"

#include <cstring>
#include <string>
#include <vector>

#include "appended_block.h"
#include "error_exit.h"
#include "included_name.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "native_log.h"
#include "owned_handles.h"
#include "path_text.h"

namespace {

// Larger than a disk block many times over: the copy runs at the speed of the disk, not of the calls.
constexpr DWORD kCopyChunk = 1 << 20;

// XOR undoes itself, so the same routine would also scramble. Multiplying 0x0101010101010101 by
// the byte copies it into all eight bytes of a word, so eight bytes are handled per step; for 13
// bytes that is one word and then 5 single bytes.
void descrambleBytes(uint8_t* data, size_t size) {
    constexpr uint64_t wide = 0x0101010101010101ull * kScrambleByte;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        memcpy(&word, data + i, 8);
        word ^= wide;
        memcpy(data + i, &word, 8);
    }
    for (; i < size; ++i) data[i] ^= kScrambleByte;
}

int extractOneFile(HANDLE media, const std::string& path) {
    // The media handle must sit at the start of this file's record; the size read here moves it to
    // the file's data.
    int64_t size = readLong(media);
    NativeLog::log(L"extracting %S (size: %I64d)", path.c_str(), size);
    // Only the size is consumed, so the handle is already at the next record.
    if (size == 0) return kExtracted;  // an empty file is not created at all
    if (size < 0) return kMediaFileShort;
    OwnedHandle target(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target) fatalMessageWithText(MessageId::InternalError, InternalErrorCode::IncludedFileNotCreated);
    int result = copyScrambled(media, target.get(), size, true);
    // A failed close still counts as a write failure, since buffered data may not have reached the
    // disk; an earlier copy error is kept instead.
    if (!target.close() && result == kExtracted) result = kWriteFailed;
    return result;
}

// Creates only the folder before the first backslash. With temporary directory "C:\T" (4
// characters) and name "lib\a.dll" (backslash at 3), the cut is 4 + 1 + 3 = 8, giving "C:\T\lib".
void createFirstLevel(const std::string& path, size_t cut) {
    std::string dir = path.substr(0, cut);
    NativeLog::log(L"creating directory %S", dir.c_str());
    if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        NativeLog::error(L"failed to create directory %S", dir.c_str());
}

}  // namespace

int copyScrambled(HANDLE source, HANDLE target, int64_t count, bool descramble) {
    std::vector<uint8_t> buffer(kCopyChunk);
    int64_t copied = 0;
    DWORD got = 0;
    while (copied < count) {
        // Each read asks for the smaller of what remains and one chunk: 2.5 MiB is read as 1 MiB,
        // 1 MiB and 0.5 MiB.
        DWORD want = (DWORD)(count - copied < kCopyChunk ? count - copied : kCopyChunk);
        // A read of zero bytes means the source ended; the loop stops, and the check below reports
        // the file as short.
        if (!ReadFile(source, buffer.data(), want, &got, nullptr) || got == 0) break;
        if (descramble) descrambleBytes(buffer.data(), got);
        // WriteFile may write less than asked, so the rest of the chunk is written until it is
        // done or a write makes no progress.
        for (DWORD done = 0; done < got;) {
            DWORD written = 0;
            if (!WriteFile(target, buffer.data() + done, got - done, &written, nullptr) || written == 0) {
                NativeLog::error(L"WriteFile failed %d %d", (int)(got - done), (int)GetLastError());
                return kWriteFailed;
            }
            done += written;
        }
        copied += got;
    }
    if (copied < count) {
        NativeLog::error(L"ReadFile failed %d %d %I64d", (int)got, (int)GetLastError(), copied);
        return kMediaFileShort;
    }
    return kExtracted;
}

std::vector<std::string> includedFileNames() {
    const long count = getConfigInt(ConfigId::IncludedFileCount);
    std::vector<std::string> found = nonEmptyPieces(dupConfigString(ConfigId::IncludedFileNames), ';');
    // A count below the number of names cuts the list, and a negative count empties it; a larger
    // count leaves the list as it is.
    if (count < (long)found.size()) found.resize(count < 0 ? 0 : (size_t)count);
    return found;
}

int extractIncludedFiles(bool createTempDir) {
    NativeLog::log(L"extracting files");
    long count = getConfigInt(ConfigId::IncludedFileCount);
    NativeLog::log(L"Included files: %d", (int)count);
    if (count == 0) {
        if (createTempDir) launcherTempDir().clear();
        // With no files, the data that is not yet extracted starts right at the included-files
        // offset.
        setUnextractedPosition(getIncludedFilesOffset());  // the installer data follows at once
        return kExtracted;
    }
    if (createTempDir) createLauncherTempDir();

    OwnedHandle media = openMediaFile(launcherLongPath());
    LARGE_INTEGER start;
    start.QuadPart = getIncludedFilesOffset();
    SetFilePointerEx(media.get(), start, nullptr, FILE_BEGIN);

    // The loop follows the name list, not the raw count, so at most as many records are read as
    // names survive.
    for (const std::string& name : includedFileNames()) {
        std::string path = launcherTempDir() + "\\" + name;
        // A name that would leave the temporary directory is refused like a file that cannot be created.
        if (!isSafeIncludedName(name)) {
            NativeLog::error(L"unsafe file name %S", name.c_str());
            media.close();  // the fatal end leaves no destructor to run
            fatalMessageWithText(MessageId::InternalError, InternalErrorCode::IncludedFileNotCreated);
        }
        size_t slash = name.find('\\');
        // A name without a backslash is created directly in the temporary directory.
        if (slash != std::string::npos) createFirstLevel(path, launcherTempDir().size() + 1 + slash);
        int result = extractOneFile(media.get(), path);
        if (result != kExtracted) {
            NativeLog::error(L"Failed to extract %S", path.c_str());
            return result;
        }
    }
    // The handle now stands just after the last file, which is where the rest of the data begins.
    setUnextractedPosition(filePosition(media.get()));
    NativeLog::log(L"extracting files done");
    return kExtracted;
}
