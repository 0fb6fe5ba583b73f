// Reading a blocked gzip archive (gzip_members.h) with its members inflated on several threads: one
// thread at a time reads the next member from the file, inflates it into a slot of its own and
// checks its CRC-32 and length; the caller takes the inflated bytes in the archive's order. A fixed
// number of slots bounds the memory, whatever the archive's size.
//
// The threads never end the process and never show anything: damage is recorded in the member's slot
// and reported (logged) when the caller reaches that member, so that everything before it is
// handed over as it would be by a reader of the whole stream.
#pragma once

#include <windows.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "owned_handles.h"

struct InflatedMember {
    long long index = -1;  // the member the slot holds; -1 while none
    bool ready = false;    // inflated and checked, or damaged (problem set)
    std::vector<uint8_t> packed;
    std::vector<char> data;
    std::string problem;
};

struct BlockedGzipReader {
    static constexpr int kLargestThreadCount = 8;  // more would wait on the one caller
    OwnedHandle file;
    long long fileSize = 0;
    std::mutex fileLock;  // held by the thread that reads the next member
    long long fileOffset = 0;
    bool lastMemberEmpty = false;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<InflatedMember> slots;  // member i in slots[i % slots.size()]
    long long nextMember = 0;           // the next member to read from the file
    long long endMember = -1;           // the number of members, once known (a damaged one ends them)
    long long taken = 0;                // the member the caller reads now
    size_t takenBytes = 0;              // of it
    bool stopped = false;
    bool failed = false;  // the caller met damage: it reads nothing more
    std::vector<OwnedHandle> threads;
};

// The archive `path`, opened, when its first member carries the member length; no handle for any
// other file (a plain gzip stream, a tar, a file that cannot be opened).
OwnedHandle openBlockedArchive(const wchar_t* path);

// Starts the threads on the open archive; false when none could be started (or no archive is
// given). Once stopped, the threads end at once.
bool startBlockedReading(BlockedGzipReader& reader, OwnedHandle file);
// The inflated bytes in order, as a tar source reads: up to `size` bytes, fewer only at the end of
// the archive, 0 there, -1 for damage (logged) or once stopped.
int readBlocked(BlockedGzipReader& reader, char* data, unsigned size);
// From any thread: the threads stop at their next step and the caller's next read fails.
void stopBlockedReading(BlockedGzipReader& reader);
// Stops the threads and waits until they have ended.
void finishBlockedReading(BlockedGzipReader& reader);
