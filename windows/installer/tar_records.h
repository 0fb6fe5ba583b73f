// The records of a tar archive as the runtime unpacking reads them: header checks, sizes and names.
// Portable C++ (no Windows headers): the setup-file builder checks an included runtime by the same rules.
#pragma once

#include <string>

constexpr int kTarRecordSize = 512;
constexpr int kTarTypeOffset = 156;
constexpr int kTarLinkNameOffset = 157;
constexpr int kTarLinkNameFieldSize = 100;
constexpr long long kTarLargestEntry = 0x7FFFFFFF;  // larger entries are not taken

bool isTarZeroRecord(const char* record);
// Whether the header carries the "ustar" magic of the POSIX and GNU formats.
bool hasTarMagic(const char* header);
// The check sum field holds the sum of the header's bytes, counting its own eight as spaces; some
// writers summed signed bytes.
bool tarChecksumMatches(const char* header);
// The octal size field: leading spaces and zeros skipped, ended by a zero byte or a space.
// -1 for anything but octal digits and for sizes above kTarLargestEntry.
long long tarEntrySize(const char* header);
// The zero bytes that follow an entry's data up to the next record.
long long tarPadding(long long size);
// A header field's text: up to its first zero byte.
std::string tarFieldText(const char* header, int offset, int size);
// The entry's name with backslashes for slashes; a POSIX header ("ustar" and a zero byte) may hold
// the leading folders in its prefix field, GNU headers use those bytes for other things.
std::string tarHeaderName(const char* header);
