// The records of a tar archive as the runtime unpacking reads them: header checks, sizes, names and
// types. Portable C++ (no Windows headers): the setup-file builder checks an included runtime by the
// same rules.
#pragma once

#include <cstddef>
#include <string>

constexpr int kTarRecordSize = 512;
constexpr int kTarTypeOffset = 156;
constexpr int kTarLinkNameOffset = 157;
constexpr int kTarLinkNameFieldSize = 100;
// Sizes are 64-bit (entries and archives past 2 GiB unpack); the bound only keeps the reading of a
// size field or a decimal number from overflowing.
constexpr long long kTarLargestEntry = 0x7FFFFFFFFFFFFFFFll / 256;

bool isTarZero(const char* data, size_t size);
bool isTarZeroRecord(const char* record);
// Whether the header carries the "ustar" magic of the POSIX and GNU formats, or none at all as in the
// format of 7th Edition Unix, which has nothing after the link name.
bool hasTarMagic(const char* header);
// The check sum field holds the sum of the header's bytes, counting its own eight as spaces; some
// writers summed signed bytes.
bool tarChecksumMatches(const char* header);
// A record with the magic and a matching check sum.
bool isTarHeader(const char* record);
// The octal size field: leading spaces and zeros skipped, ended by a zero byte or a space; or, with
// its first byte's high bit set, a base-256 number (GNU tar writes sizes of 8 GiB and more so).
// -1 for anything else: other characters, negative sizes and sizes above kTarLargestEntry.
long long tarEntrySize(const char* header);
// The zero bytes that follow an entry's data up to the next record.
long long tarPadding(long long size);
// A header field's text: up to its first zero byte.
std::string tarFieldText(const char* header, int offset, int size);
// The entry's name with backslashes for slashes; a POSIX header ("ustar" and a zero byte) may hold
// the leading folders in its prefix field, GNU headers use those bytes for other things.
std::string tarHeaderName(const char* header);

// What an entry of a type is. A name ending in a slash is a folder, as older writers marked them;
// 'D' is GNU tar's folder with its listing, 'V' its volume label. A type this reader does not know is
// a file, as POSIX says and GNU tar does. Links, devices, folders and FIFOs carry no data, whatever
// their size field says, nor does a file's type whose name ends in a slash: GNU tar reads the next
// header right after theirs.
struct TarEntryKind {
    bool known;
    bool regular;
    bool directory;
    bool hasData;
};
TarEntryKind tarEntryKind(char type, const std::string& name);
