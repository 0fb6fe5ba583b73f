/*
 * Reads a gzip archive whose members each carry their packed length in the header's extra field,
 * so a member can be read whole without inflating it. Worker threads take turns under fileLock to
 * read the next member into the ring slot numbered member % slots, then inflate and check it
 * unlocked. The caller consumes the slots in member order, and freeing one lets a worker reuse it,
 * so at most the slot count of members are in flight. endMember, set at the closing empty member
 * or at the first damaged member, ends both sides, and stopped ends them at once.
 */
#include "blocked_gzip_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gzip_members.h"
#include "native_log.h"

namespace {

// Reads exactly `size` bytes at the file's position.
bool readExactly(HANDLE file, void* data, size_t size) {
    for (size_t done = 0; done < size;) {
        DWORD got = 0;
        // ReadFile may return fewer bytes than asked; 0 bytes means the end of the file, so the
        // read fails.
        if (!ReadFile(file, (char*)data + done, (DWORD)(size - done), &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

std::string memberProblem(long long index, long long offset, const std::string& what) {
    return "gzip member " + std::to_string(index) + " at offset " + std::to_string(offset) + ": " + what;
}

// endMember is -1 until the end is known, so this is never true before then.
bool noMoreMembers(const BlockedGzipReader& reader) { return reader.endMember >= 0 && reader.nextMember >= reader.endMember; }

// With the file lock held: reads the member at the file's position into the slot; the reason when
// it cannot be the next member.
std::string readMember(BlockedGzipReader& reader, InflatedMember& slot) {
    const long long offset = reader.fileOffset;
    const long long left = reader.fileSize - offset;
    std::vector<uint8_t>& packed = slot.packed;
    packed.resize(kGzipFixedHeaderSize);
    // The bytes left are checked before each read, so a truncated file reports being cut off
    // rather than a read failure.
    if (left < (long long)kGzipFixedHeaderSize) return "the archive is cut off inside a member header";
    if (!readExactly(reader.file.get(), packed.data(), packed.size())) return "the archive could not be read";
    const size_t extra = gzipExtraFieldLength(packed.data());
    if (left < (long long)(kGzipFixedHeaderSize + extra)) return "the archive is cut off inside a member header";
    packed.resize(kGzipFixedHeaderSize + extra);
    if (!readExactly(reader.file.get(), packed.data() + kGzipFixedHeaderSize, extra)) return "the archive could not be read";
    const uint32_t length = blockedMemberLength(packed.data(), packed.size());
    // A length of 0 means the header carries no member length.
    if (length == 0) return "no gzip member with its length";
    // The length must cover at least the header and the trailer, and is bounded before the buffer
    // is grown to it.
    if (length < packed.size() + kGzipTrailerSize || length > kLargestBlockedMember)
        return "a member length of " + std::to_string(length) + " bytes";
    if (left < (long long)length) return "the archive is cut off inside a member";
    const size_t head = packed.size();
    packed.resize(length);
    if (!readExactly(reader.file.get(), packed.data() + head, length - head)) return "the archive could not be read";
    // The offset advances only for a member read whole; after a failure, endMember keeps any later
    // member from being read.
    reader.fileOffset += length;
    // A member that inflates to nothing is noted: if the file ends right after it, it is the
    // closing member.
    reader.lastMemberEmpty = gzipMemberPieceLength(packed.data(), packed.size()) == 0;
    return {};
}

// Takes the next member from the file into a free slot (`slot`, set as soon as it is taken); false
// once the members have ended (or damage ended them), or when stopped. A slot with its problem set
// takes the place of a member that cannot be read.
bool readNextMember(BlockedGzipReader& reader, InflatedMember*& slot) {
    // Holding fileLock for the whole call, including the wait, makes the threads read members in
    // index order, one at a time.
    std::lock_guard<std::mutex> fileGuard(reader.fileLock);
    long long index = 0;
    {
        std::unique_lock<std::mutex> guard(reader.lock);
        const long long inFlight = (long long)reader.slots.size();
        reader.changed.wait(guard, [&] {
            // A member is read only while fewer than the slot count are ahead of the caller: with
            // 8 slots and taken 3, members up to 10 may be read, because member 11 would use slot
            // 3, which member 3 still occupies.
            return reader.stopped || noMoreMembers(reader) || reader.nextMember < reader.taken + inFlight;
        });
        if (reader.stopped || noMoreMembers(reader)) return false;
        // The end of the file after the empty last member is the end of the archive.
        if (reader.fileOffset == reader.fileSize && reader.lastMemberEmpty) {
            // Members 0 to nextMember - 1, the closing empty member included, make up the archive.
            reader.endMember = reader.nextMember;
            guard.unlock();
            reader.changed.notify_all();
            return false;
        }
        index = reader.nextMember++;
        slot = &reader.slots[(size_t)(index % inFlight)];
        slot->index = index;
        // The slot is reset under the lock, so the caller never takes its old content as this
        // member.
        slot->ready = false;
        slot->problem.clear();
    }
    // The offset is kept before readMember advances it, for the problem text.
    const long long offset = reader.fileOffset;
    const std::string problem = reader.fileOffset == reader.fileSize
                                    ? "the archive ends without its closing empty member: it is cut off"
                                    : readMember(reader, *slot);
    if (!problem.empty()) {
        // Before the next thread reads: no member follows one that cannot be read.
        std::lock_guard<std::mutex> guard(reader.lock);
        // The caller still reaches this slot and reports its problem; no later member is read.
        reader.endMember = index + 1;
        slot->problem = memberProblem(index, offset, problem);
    }
    return true;
}

// Inflates a member read whole; zlib checks its header, its CRC-32 and its length. The reason when
// it is damaged.
std::string inflateMember(z_stream& stream, InflatedMember& slot) {
    const uint32_t piece = gzipMemberPieceLength(slot.packed.data(), slot.packed.size());
    // The piece length is bounded before the output buffer is grown to it.
    if (piece > kLargestBlockedPiece) return "a piece of " + std::to_string(piece) + " bytes";
    slot.data.resize(piece);
    char none = 0;
    if (inflateReset(&stream) != Z_OK) return "zlib could not be reset";
    stream.next_in = slot.packed.data();
    stream.avail_in = (uInt)slot.packed.size();
    // zlib rejects a null output pointer even when there is no room, so an empty piece points at a
    // local byte.
    stream.next_out = (Bytef*)(piece ? slot.data.data() : &none);
    stream.avail_out = piece;
    // One call with Z_FINISH needs the whole member in and exactly the piece's size of room out.
    const int status = inflate(&stream, Z_FINISH);
    // Input left over after the stream's end means the length field claims more than the member
    // holds.
    if (status == Z_STREAM_END) return stream.avail_in == 0 ? std::string() : "the member ends before its length";
    if (status == Z_DATA_ERROR) return std::string("damaged: ") + (stream.msg ? stream.msg : "error");
    // Output filled without reaching the end means the data is longer than the piece; otherwise
    // the input ran out first.
    if (stream.avail_out == 0) return "it inflates to more than its trailer says";
    return "the member goes on beyond its length";
}

// The index of the slot's member as a problem text needs it, with the offset unknown here.
std::string inflatedProblem(const InflatedMember& slot, const std::string& what) {
    return "gzip member " + std::to_string(slot.index) + ": " + what;
}

DWORD WINAPI inflateMembers(void* parameter) {
    BlockedGzipReader& reader = *(BlockedGzipReader*)parameter;
    z_stream stream{};
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer. A failed init is not fatal: each
    // member this thread takes gets a problem instead.
    const bool zlibReady = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK;
    for (;;) {
        InflatedMember* slot = nullptr;
        // Memory that cannot be had is damage of the member: it ends the archive, never the process.
        // ("out of memory" fits a string without allocating.)
        try {
            if (!readNextMember(reader, slot)) break;
            if (slot->problem.empty()) {
                const std::string problem = zlibReady ? inflateMember(stream, *slot) : "zlib could not be initialized";
                if (!problem.empty()) slot->problem = inflatedProblem(*slot, problem);
            }
        } catch (const std::bad_alloc&) {
            // A bad_alloc before any slot was taken just ends this thread; the others go on.
            if (!slot) break;
            slot->problem = "out of memory";
        }
        {
            std::lock_guard<std::mutex> guard(reader.lock);
            slot->ready = true;
            // Nothing after a damaged member is read.
            if (!slot->problem.empty() && (reader.endMember < 0 || reader.endMember > slot->index + 1))
                reader.endMember = slot->index + 1;
        }
        reader.changed.notify_all();
    }
    if (zlibReady) inflateEnd(&stream);
    return 0;
}

int threadCount() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // A single-processor machine still gets 2 threads, and one with 16 gets 8.
    return std::clamp((int)system.dwNumberOfProcessors, 2, BlockedGzipReader::kLargestThreadCount);
}

}  // namespace

OwnedHandle openBlockedArchive(const wchar_t* path) {
    OwnedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    // Room for the fixed header plus the largest extra field, whose length is a 16-bit value.
    uint8_t head[kGzipFixedHeaderSize + 0xFFFF];
    if (!readExactly(file.get(), head, kGzipFixedHeaderSize)) return {};
    const size_t extra = gzipExtraFieldLength(head);
    // A header without an extra field cannot carry a member length, so the file is not taken.
    if (extra == 0 || !readExactly(file.get(), head + kGzipFixedHeaderSize, extra)) return {};
    if (blockedMemberLength(head, kGzipFixedHeaderSize + extra) == 0) return {};
    // SetFilePointer returns the new position; anything but 0 means the file could not be rewound
    // for the readers, which start at offset 0.
    if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) != 0) return {};
    return file;
}

bool startBlockedReading(BlockedGzipReader& reader, OwnedHandle file) {
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) return false;
    reader.file = std::move(file);
    reader.fileSize = size.QuadPart;
    const int threads = threadCount();
    // Two slots per thread let every thread work while the caller drains earlier members.
    reader.slots.resize((size_t)threads * 2);
    for (int i = 0; i < threads; ++i) {
        OwnedHandle thread(CreateThread(nullptr, 0, inflateMembers, &reader, 0, nullptr));
        if (!thread) break;
        reader.threads.push_back(std::move(thread));
    }
    // Starting counts as success as soon as one thread runs.
    return !reader.threads.empty();
}

int readBlocked(BlockedGzipReader& reader, char* data, unsigned size) {
    // Once damage was met, every later call fails without waiting.
    if (reader.failed) return -1;
    const long long inFlight = (long long)reader.slots.size();
    unsigned copied = 0;
    while (copied < size) {
        InflatedMember* slot = nullptr;
        {
            std::unique_lock<std::mutex> guard(reader.lock);
            reader.changed.wait(guard, [&] {
                const InflatedMember& next = reader.slots[(size_t)(reader.taken % inFlight)];
                return reader.stopped || (reader.endMember >= 0 && reader.taken >= reader.endMember) ||
                       (next.index == reader.taken && next.ready);
            });
            if (reader.stopped) {
                reader.failed = true;
                return -1;
            }
            // The end of the archive returns what was copied so far, 0 when nothing was.
            if (reader.endMember >= 0 && reader.taken >= reader.endMember) break;
            slot = &reader.slots[(size_t)(reader.taken % inFlight)];
        }
        if (!slot->problem.empty()) {
            NativeLog::error(L"%S", slot->problem.c_str());
            reader.failed = true;
            // Nothing after the damaged member is used, so the workers are stopped.
            stopBlockedReading(reader);
            return -1;
        }
        // takenBytes survives between calls, so a member larger than `size` is handed over across
        // several reads.
        const size_t part = std::min<size_t>(slot->data.size() - reader.takenBytes, size - copied);
        if (part > 0) std::memcpy(data + copied, slot->data.data() + reader.takenBytes, part);
        copied += (unsigned)part;
        reader.takenBytes += part;
        // A member that inflates to nothing matches at once and is freed without copying anything.
        if (reader.takenBytes == slot->data.size()) {
            {
                std::lock_guard<std::mutex> guard(reader.lock);
                // The index is reset so that the caller's wait cannot take this slot before a
                // worker refills it with a later member.
                slot->index = -1;
                slot->ready = false;
                ++reader.taken;
                reader.takenBytes = 0;
            }
            reader.changed.notify_all();
        }
    }
    return (int)copied;
}

void stopBlockedReading(BlockedGzipReader& reader) {
    {
        std::lock_guard<std::mutex> guard(reader.lock);
        reader.stopped = true;
    }
    reader.changed.notify_all();
}

void finishBlockedReading(BlockedGzipReader& reader) {
    stopBlockedReading(reader);
    for (OwnedHandle& thread : reader.threads) {
        if (thread) WaitForSingleObject(thread.get(), INFINITE);
        thread.close();
    }
}
