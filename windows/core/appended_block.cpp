/*
 * Reads the data block after the launcher executable's last PE section into two process-wide maps,
 * configuration texts by id and message texts by id. loadAppendedDataBlock opens the file, seeks
 * past the last section's raw data and reads the header, the configuration entries and the base
 * messages. It then reads language blocks, whose messages replace the base ones when their code is
 * a prefix of the chosen language. Every read ends the process when it comes up short, and lengths
 * are checked against the bytes left before anything is allocated. Afterwards the getters answer
 * from the maps.
 */
#include "appended_block.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "error_exit.h"
#include "native_log.h"
#include "pe_image.h"

namespace {

// File position just after the last language block, recorded by readAppendedDataBlock; it stays 0
// until a block has been read.
int64_t includedFilesOffset = 0;
// Changed only through setUnextractedPosition; nothing in this file computes it.
int64_t unextractedPosition = 0;
// The chooser's result, matched by prefix against each language block's code.
std::string chosenCode;

// Reads exactly `size` bytes; a short read is logged and ends the process with `fatal`.
void readExactly(HANDLE file, void* data, DWORD size, const wchar_t* fatal, bool logCount = false) {
    // The logged code is GetLastError, or ERROR_HANDLE_EOF when ReadFile succeeded but delivered
    // fewer bytes. fatalText then shows the error and exits with code 1.
    DWORD got = 0;
    BOOL ok = ReadFile(file, data, size, &got, nullptr);
    if (ok && got == size) return;
    DWORD code = ok ? ERROR_HANDLE_EOF : GetLastError();
    if (logCount) NativeLog::log(L"error %d %d\n", (int)code, (int)got);
    else NativeLog::log(L"error %d\n", (int)code);
    fatalText(fatal);
}

// Gives 0 when the size cannot be read, which makes checkLengthFits reject every nonzero length.
int64_t fileSize(HANDLE file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}

// A length read from the block must fit in what the file still holds, before anything is allocated.
void checkLengthFits(HANDLE file, uint32_t length, const wchar_t* fatal) {
    // Say 100 bytes are left: a length of 100 passes and 101 is fatal. The unsigned length is
    // widened to int64 for the comparison, so a large length never turns negative.
    if ((int64_t)length <= fileSize(file) - filePosition(file)) return;
    NativeLog::log(L"error %d\n", (int)ERROR_HANDLE_EOF);
    fatalText(fatal);
}

// A relative seek from the current position; skipWString calls it only after checkLengthFits, so
// the skip stays inside the file.
void skipBytes(HANDLE file, uint32_t length) {
    LARGE_INTEGER distance;
    distance.QuadPart = length;
    SetFilePointerEx(file, distance, nullptr, FILE_CURRENT);
}

// Messages of a language block that does not apply are only skipped over, never allocated.
void skipWString(HANDLE file) {
    uint32_t length = (uint32_t)readInt(file);
    checkLengthFits(file, length, L"Internal Error: readWString");
    skipBytes(file, length);
}

// A block applies when its code is a prefix of the chosen code. A chosen "de_DE" takes both "de"
// and "de_DE" blocks, while a chosen "de" does not take "de_DE".
bool languageBlockApplies(const std::string& blockCode) {
    return chosenCode.starts_with(blockCode);
}

}  // namespace

// Function-local statics are built on first call, so these tables do not depend on static
// initialization order across files.
LauncherConfig& launcherConfig() {
    static LauncherConfig config;
    return config;
}

MessageTable& messageTable() {
    static MessageTable messages;
    return messages;
}

int64_t filePosition(HANDLE file) {
    // A zero-distance FILE_CURRENT seek reports the position without moving the file; if the seek
    // fails, the result stays 0.
    LARGE_INTEGER zero{}, position{};
    SetFilePointerEx(file, zero, &position, FILE_CURRENT);
    return position.QuadPart;
}

int64_t readLong(HANDLE file) {
    int64_t value;
    readExactly(file, &value, sizeof value, L"Internal Error: readLong");
    return value;
}

int32_t readInt(HANDLE file) {
    int32_t value;
    // Only readInt also logs the byte count received on a short read.
    readExactly(file, &value, sizeof value, L"Internal Error: readInt", true);
    return value;
}

int16_t readShort(HANDLE file) {
    int16_t value;
    readExactly(file, &value, sizeof value, L"Internal Error: readShort");
    return value;
}

std::string readString(HANDLE file) {
    // The 32-bit length prefix counts bytes. The string is allocated only after the length is
    // known to fit in the rest of the file, and a zero length reads nothing.
    uint32_t length = (uint32_t)readInt(file);
    checkLengthFits(file, length, L"Internal Error: readString");
    std::string text(length, '\0');
    if (length > 0) readExactly(file, text.data(), length, L"Internal Error: readString");
    return text;
}

std::wstring readWString(HANDLE file) {
    // The length counts bytes, so the text has length/2 UTF-16 units; an odd last byte is skipped
    // so the next field starts in the right place. For example, length 7 reads 6 bytes into 3
    // units and skips 1.
    uint32_t length = (uint32_t)readInt(file);
    checkLengthFits(file, length, L"Internal Error: readWString");
    std::wstring text(length / 2, L'\0');
    if (length / 2 > 0) readExactly(file, text.data(), length / 2 * 2, L"Internal Error: readWString");
    if (length % 2) skipBytes(file, 1);  // the odd byte belongs to no code unit
    return text;
}

OwnedHandle openMediaFile(const std::wstring& path) {
    // Read and write sharing means other handles holding those rights do not block the open. On
    // failure the handle value, error code and path are logged before the fatal message.
    HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OwnedHandle file(opened);
    if (!file) {
        NativeLog::log(L"Could not open %p %d %s", opened, (int)GetLastError(), path.c_str());
        fatalText(L"Error opening media file.");
    }
    return file;
}

void seekAppendedDataBlock(HANDLE file) {
    // These lambdas give readPeLayout an offset-based reader. Each read seeks from the file start,
    // so the position after this function is set by the final seekTo alone.
    auto seekTo = [file](int64_t offset) {
        LARGE_INTEGER position;
        position.QuadPart = offset;
        return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != FALSE;
    };
    auto readAt = [&](uint64_t offset, void* data, size_t size) {
        DWORD got = 0;
        return seekTo((int64_t)offset) && ReadFile(file, data, (DWORD)size, &got, nullptr) && got == size;
    };
    PeLayout layout;
    PeHeaderFault fault = readPeLayout(readAt, layout);
    if (fault == PeHeaderFault::None || fault == PeHeaderFault::NoSections) {
        NativeLog::log(L"number of sections: %d", (int)layout.sectionCount);
        NativeLog::log(L"size of optional headers: %d", (int)layout.optionalHeaderSize);
    }
    // Without a last section there is no place to look for the block.
    if (fault != PeHeaderFault::None) {
        NativeLog::log(L"cannot find the block: %S", peHeaderFaultText(fault));
        fatalText(L"Internal Error: magic");
    }
    NativeLog::log(L"resSectionTableStart: %d", (int)layout.lastSectionHeader);
    NativeLog::log(L"rawDataSize: %d, rawDataOffset: %d", (int)layout.lastRawSize, (int)layout.lastRawOffset);
    seekTo((int64_t)layout.end);
}

// Reads in stream order: the magic, three header fields that are read and thrown away, the
// configuration entries, the base messages, then the language blocks. The chooser runs between the
// base messages and the language blocks, so it sees configuration and base texts but no
// language-specific ones. A repeated id replaces the earlier entry in either map.
int readAppendedDataBlock(HANDLE file, const ArgumentList* arguments, LanguageChooser chooseLanguage) {
    if ((uint32_t)readInt(file) != kBlockMagic) fatalText(L"Internal Error: magic");
    readInt(file);   // check flag, CRC and length belong to the integrity check
    readInt(file);
    readLong(file);

    // A negative count makes the loop run zero times, as it does for the other counts.
    int32_t entries = readInt(file);
    for (int32_t i = 0; i < entries; ++i) {
        int32_t id = readInt(file);
        launcherConfig()[id] = readString(file);
    }
    int32_t messages = readInt(file);
    for (int32_t i = 0; i < messages; ++i) {
        int32_t id = readInt(file);
        messageTable()[id] = readWString(file);
    }

    chosenCode = chooseLanguage(arguments);

    int32_t blocks = readInt(file);
    for (int32_t b = 0; b < blocks; ++b) {
        // The code is always read, and each message is either stored or skipped, so the stream
        // stays in step whether or not the block applies.
        bool applies = languageBlockApplies(readString(file));
        int32_t count = readInt(file);
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = readInt(file);
            if (applies) messageTable()[id] = readWString(file);
            else skipWString(file);
        }
    }
    // Whatever follows the language blocks is taken as the included files' data.
    includedFilesOffset = filePosition(file);

    int kind = (int)getConfigInt(ConfigId::ExecutableKind);
    // Only windowed applications and installers keep message boxes on. Every other kind turns them
    // off, so showError writes to the console or standard error instead.
    if (kind != kWindowedApplication && kind != kInstallerExecutable) launchState().messageBoxesOn = false;
    return kind;
}

// Only the first character of the ProductFamily entry is tested, and an absent entry gives false.
bool isTarvelinkProduct() { return dupConfigString(ConfigId::ProductFamily).starts_with("i"); }

int loadAppendedDataBlock(const std::wstring& mediaPath, const ArgumentList* arguments,
                          LanguageChooser chooseLanguage) {
    OwnedHandle file = openMediaFile(mediaPath);
    seekAppendedDataBlock(file.get());
    return readAppendedDataBlock(file.get(), arguments, chooseLanguage);
}

// When size is nonzero, copies at most size-1 bytes and always terminates the text; with size 0
// nothing is written, not even the terminator. A missing id gives an empty text and 0, and an
// over-long entry is logged and cut. The return value is the number of bytes copied.
size_t getConfigString(int32_t id, char* buffer, size_t size) {
    if (size == 0) return 0;
    auto it = launcherConfig().find(id);
    if (it == launcherConfig().end()) {
        buffer[0] = 0;
        return 0;
    }
    const std::string& text = it->second;
    size_t n = text.size();
    if (n > size - 1) {
        NativeLog::error(L"config string %d truncated (%d %d)", (int)id, (int)size, (int)text.size());
        n = size - 1;
    }
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n;
}

size_t getConfigWideString(int32_t id, wchar_t* buffer, size_t count) {
    if (count == 0) return 0;
    auto it = launcherConfig().find(id);
    size_t n = 0;
    if (it != launcherConfig().end()) {
        const std::string& text = it->second;
        // Each byte becomes the code unit of the same value, so only single-byte Latin-1 text
        // comes through unchanged; a text that is too long is cut without a log entry.
        for (; n < text.size() && n < count - 1; ++n) buffer[n] = (wchar_t)(unsigned char)text[n];
    }
    buffer[n] = 0;
    return n;
}

std::string dupConfigString(int32_t id) {
    auto it = launcherConfig().find(id);
    return it == launcherConfig().end() ? std::string() : it->second;
}

// The entry is copied into a kTextUnits buffer and parsed with strtol. Absent or non-numeric
// entries give 0, and parsing stops at the first non-digit, so "12ab" gives 12.
long getConfigInt(int32_t id) {
    std::vector<char> text(kTextUnits);
    getConfigString(id, text.data(), text.size());
    return strtol(text.data(), nullptr, 10);
}

void getMessage(int32_t id, wchar_t* buffer, size_t count) {
    // Works like getConfigString for wide text, except that a cut is silent and the number of
    // units copied is not returned.
    if (count == 0) return;
    auto it = messageTable().find(id);
    size_t n = 0;
    if (it != messageTable().end()) {
        n = it->second.size() < count - 1 ? it->second.size() : count - 1;
        wmemcpy(buffer, it->second.data(), n);
    }
    buffer[n] = 0;
}

std::wstring messageString(int32_t id) {
    std::vector<wchar_t> text(kTextUnits);
    getMessage(id, text.data(), text.size());
    return text.data();
}

void getMessageText(int32_t id, wchar_t* buffer, size_t count) {
    getMessage(id, buffer, count);
    // Falls back to the configuration entry with the same id when the message is missing or empty,
    // since both leave buffer[0] zero.
    if (count > 0 && buffer[0] == 0) getConfigWideString(id, buffer, count);
}

int64_t getIncludedFilesOffset() { return includedFilesOffset; }
int64_t getUnextractedPosition() { return unextractedPosition; }
void setUnextractedPosition(int64_t position) { unextractedPosition = position; }
const std::string& chosenLanguageCode() { return chosenCode; }
