/*
 * Reads and writes the headers of the blocked gzip members laid out in the header file.
 * putBlockedMemberHeader writes the 20-byte header whose single subfield blockedMemberLength later
 * finds by walking the extra field. gzipExtraFieldLength screens the fixed part first, and
 * gzipMemberPieceLength reads a member's trailer.
 */
#include "gzip_members.h"

#include "little_endian.h"

namespace {

constexpr uint8_t kGzipMagic[3] = {0x1F, 0x8B, 0x08};
constexpr uint8_t kExtraFieldFlag = 0x04;
constexpr uint16_t kLengthSubfieldSize = 4;

}  // namespace

size_t gzipExtraFieldLength(const uint8_t* head) {
    if (head[0] != kGzipMagic[0] || head[1] != kGzipMagic[1] || head[2] != kGzipMagic[2]) return 0;
    if (!(head[3] & kExtraFieldFlag)) return 0;
    // Bytes 10 and 11 hold the extra field's length.
    return readLittleEndian(head + 10, 2);
}

uint32_t blockedMemberLength(const uint8_t* head, size_t size) {
    if (size < kGzipFixedHeaderSize) return 0;
    const size_t extra = gzipExtraFieldLength(head);
    if (extra == 0 || size < kGzipFixedHeaderSize + extra) return 0;
    // Subfields: two id bytes, a 16-bit length and that many bytes of data.
    const uint8_t* field = head + kGzipFixedHeaderSize;
    for (size_t at = 0; at + 4 <= extra;) {
        const size_t length = readLittleEndian(field + at + 2, 2);
        // A subfield that would run past the extra field ends the walk with 0 instead of reading
        // beyond it.
        if (at + 4 + length > extra) return 0;
        if (field[at] == kBlockLengthSubfield[0] && field[at + 1] == kBlockLengthSubfield[1])
            return length == kLengthSubfieldSize ? readLittleEndian(field + at + 4, 4) : 0;
        at += 4 + length;
    }
    return 0;
}

void putBlockedMemberHeader(uint8_t* header, uint32_t length) {
    header[0] = kGzipMagic[0];
    header[1] = kGzipMagic[1];
    header[2] = kGzipMagic[2];
    header[3] = kExtraFieldFlag;
    writeLittleEndian(header + 4, 0, 4);
    header[8] = 0;
    header[9] = 0xFF;
    // One subfield: 2 id bytes, 2 length bytes and 4 data bytes, 8 in all.
    writeLittleEndian(header + 10, 4 + kLengthSubfieldSize, 2);
    header[12] = kBlockLengthSubfield[0];
    header[13] = kBlockLengthSubfield[1];
    writeLittleEndian(header + 14, kLengthSubfieldSize, 2);
    writeLittleEndian(header + 16, length, 4);
}

uint32_t gzipMemberPieceLength(const uint8_t* member, size_t size) {
    return size < 4 ? 0 : readLittleEndian(member + size - 4, 4);
}
