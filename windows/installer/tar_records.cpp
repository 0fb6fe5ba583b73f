#include "tar_records.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNameFieldSize = 100;
constexpr int kSizeOffset = 124;
constexpr int kSizeFieldSize = 12;
constexpr int kChecksumOffset = 148;
constexpr int kChecksumFieldSize = 8;
constexpr int kPrefixOffset = 345;
constexpr int kPrefixFieldSize = 155;
constexpr int kMagicOffset = 257;

}  // namespace

bool isTarZeroRecord(const char* record) {
    return std::all_of(record, record + kTarRecordSize, [](char c) { return c == 0; });
}

bool hasTarMagic(const char* header) { return std::memcmp(header + kMagicOffset, "ustar", 5) == 0; }

bool tarChecksumMatches(const char* header) {
    const char* field = header + kChecksumOffset;
    int i = 0;
    while (i < kChecksumFieldSize && field[i] == ' ') ++i;
    long long stored = 0;
    int digits = 0;
    for (; i < kChecksumFieldSize && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) stored = stored * 8 + (field[i] - '0');
    if (digits == 0) return false;
    long long unsignedSum = 0, signedSum = 0;
    for (int j = 0; j < kTarRecordSize; ++j) {
        const bool inField = j >= kChecksumOffset && j < kChecksumOffset + kChecksumFieldSize;
        unsignedSum += inField ? ' ' : (unsigned char)header[j];
        signedSum += inField ? ' ' : (signed char)header[j];
    }
    return stored == unsignedSum || stored == signedSum;
}

long long tarEntrySize(const char* header) {
    const char* field = header + kSizeOffset;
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
    return size % kTarRecordSize == 0 ? 0 : kTarRecordSize - size % kTarRecordSize;
}

std::string tarFieldText(const char* header, int offset, int size) {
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
