// Blocked gzip: the included runtime as the setup-file builder writes it. The tar data is cut into
// pieces, and each piece is compressed as a gzip member of its own (members one after the other are
// one gzip stream to every gzip reader), whose header carries the member's whole length, so that a
// reader finds every member without inflating the ones before it and can inflate them on several
// threads. Portable C++ (no Windows headers): the builder writes the layout, the unpacking reads it.
//
// A member as the builder writes it (integers little-endian):
//
//   offset  size  value
//        0     3  1F 8B 08       gzip magic, deflate
//        3     1  04             flags: an extra field, nothing else
//        4     4  0              no modification time
//        8     1  0              extra flags
//        9     1  FF             operating system unknown
//       10     2  8              length of the extra field
//       12     2  'T' 'B'        subfield id: the member's length
//       14     2  4              subfield data length
//       16     4  N              the member's whole length in bytes: header, deflate data and trailer
//       20        deflate data of the piece
//      N-8     4                 CRC-32 of the piece
//      N-4     4                 the piece's length (at most kLargestBlockedPiece)
//
// The archive ends with an empty member (a piece of no bytes), so that a file cut after any other
// member is known to be cut. A reader takes the length subfield among other subfields and with the
// other header flags set (name, comment, header check); an archive is blocked when its first member
// carries the subfield, and then every member must.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kBlockLengthSubfield[2] = {'T', 'B'};
// The gzip header up to its extra field: magic, method, flags, time, extra flags, system, extra length.
constexpr size_t kGzipFixedHeaderSize = 12;
constexpr size_t kBlockedMemberHeaderSize = 20;
constexpr size_t kGzipTrailerSize = 8;
// A reader refuses larger members: it holds several at once, and the bound keeps that memory small
// whatever the archive says.
constexpr uint32_t kLargestBlockedPiece = 4u << 20;
// Deflate never grows data by more than 5 bytes in 16 KiB (stored blocks) and a few bytes more.
constexpr uint32_t kLargestBlockedMember = kLargestBlockedPiece + kLargestBlockedPiece / 1024 + 1024;

// The length of the extra field when the `kGzipFixedHeaderSize` bytes at `head` begin a gzip member
// with one; 0 when they do not.
size_t gzipExtraFieldLength(const uint8_t* head);

// The member length of the subfield, from a member's first kGzipFixedHeaderSize + extra field
// length bytes (`size` of them at `head`); 0 when the member carries none.
uint32_t blockedMemberLength(const uint8_t* head, size_t size);

// Writes the kBlockedMemberHeaderSize bytes of a member header for a member of `length` bytes.
void putBlockedMemberHeader(uint8_t* header, uint32_t length);

// The piece length a member's trailer gives (its last four bytes).
uint32_t gzipMemberPieceLength(const uint8_t* member, size_t size);
