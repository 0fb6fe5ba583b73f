/*
 * Reads one 512-byte tar record at fixed offsets: whether it is all zero, whether it is a header
 * (magic and a matching check sum), the entry's size, the padding to the next record, the name
 * joined with its POSIX prefix, and what the type makes. Each function takes a pointer to a whole
 * record, keeps no state and may be called in any order.
 */
#include "tar_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr int kNameFieldSize = 100;
constexpr int kSizeOffset = 124;
constexpr int kSizeFieldSize = 12;
constexpr int kChecksumOffset = 148;
constexpr int kChecksumFieldSize = 8;
constexpr int kPrefixOffset = 345;
constexpr int kPrefixFieldSize = 155;
constexpr int kMagicOffset = 257;
constexpr int kMagicFieldSize = 8;  // with the version

}  // namespace

bool isTarZero(const char* data, size_t size) {
    // The overlapping memcmp holds only when every byte equals the one before it, so all bytes
    // equal data[0], which must be zero; a size of 0 reads nothing.
    return size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
}

bool isTarZeroRecord(const char* record) { return isTarZero(record, kTarRecordSize); }

bool hasTarMagic(const char* header) {
    // Only five bytes are compared, so both the POSIX "ustar" with a zero byte and GNU's "ustar"
    // with a space pass.
    return std::memcmp(header + kMagicOffset, "ustar", 5) == 0 || isTarZero(header + kMagicOffset, kMagicFieldSize);
}

bool tarChecksumMatches(const char* header) {
    const char* field = header + kChecksumOffset;
    int i = 0;
    while (i < kChecksumFieldSize && field[i] == ' ') ++i;
    long long stored = 0;
    int digits = 0;
    for (; i < kChecksumFieldSize && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) stored = stored * 8 + (field[i] - '0');
    // A field with no octal digit, such as an all-zero record's, never matches.
    if (digits == 0) return false;
    long long unsignedSum = 0, signedSum = 0;
    for (int j = 0; j < kTarRecordSize; ++j) {
        // The field's eight bytes count as spaces: a record of zero bytes apart from its check sum
        // sums to 8 * 32 = 256.
        const bool inField = j >= kChecksumOffset && j < kChecksumOffset + kChecksumFieldSize;
        unsignedSum += inField ? ' ' : (unsigned char)header[j];
        signedSum += inField ? ' ' : (signed char)header[j];
    }
    return stored == unsignedSum || stored == signedSum;
}

bool isTarHeader(const char* record) { return hasTarMagic(record) && tarChecksumMatches(record); }

long long tarEntrySize(const char* header) {
    const char* field = header + kSizeOffset;
    if (field[0] & 0x80) {
        // Only 0x80 starts a base-256 size; the next eleven bytes are read big-endian.
        if (field[0] != (char)0x80) return -1;  // negative, or beyond 64 bits
        long long size = 0;
        for (int i = 1; i < kSizeFieldSize; ++i) {
            size = size * 256 + (unsigned char)field[i];
            // Checked at each byte, so size * 256 never overflows.
            if (size > kTarLargestEntry) return -1;
        }
        return size;
    }
    int i = 0;
    while (i < kSizeFieldSize && (field[i] == ' ' || field[i] == '0')) ++i;
    long long size = 0;
    for (; i < kSizeFieldSize && field[i] != 0 && field[i] != ' '; ++i) {
        if (field[i] < '0' || field[i] > '7') return -1;
        size = size * 8 + (field[i] - '0');
        if (size > kTarLargestEntry) return -1;
    }
    return size;
}

long long tarPadding(long long size) {
    // A size of 1000 leaves 1000 % 512 = 488 bytes in its last record, so 24 bytes of padding
    // follow; 1024 needs none.
    return size % kTarRecordSize == 0 ? 0 : kTarRecordSize - size % kTarRecordSize;
}

std::string tarFieldText(const char* header, int offset, int size) {
    // A field filled to its end without a zero byte is taken whole.
    return std::string(header + offset, strnlen(header + offset, (size_t)size));
}

std::string tarHeaderName(const char* header) {
    std::string name = tarFieldText(header, 0, kNameFieldSize);
    if (header[kMagicOffset + 5] == 0) {
        const std::string prefix = tarFieldText(header, kPrefixOffset, kPrefixFieldSize);
        if (!prefix.empty()) name = prefix + "/" + name;
    }
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

TarEntryKind tarEntryKind(char type, const std::string& name) {
    const bool known = type == '\0' || std::string_view("07123456DV").find(type) != std::string_view::npos;
    const bool fileType = type == '0' || type == '\0' || type == '7';
    const bool slashed = name.ends_with('/') || name.ends_with('\\');
    const bool headerOnly = std::string_view("123456").find(type) != std::string_view::npos || (fileType && slashed);
    // Type '0' named "a/" makes a folder with no data; an unknown 'X' named "a" is a regular file
    // with data; 'D' is a folder whose data is read.
    return {known, (fileType || !known) && !slashed, type == '5' || type == 'D' || ((fileType || !known) && slashed),
            !headerOnly};
}
