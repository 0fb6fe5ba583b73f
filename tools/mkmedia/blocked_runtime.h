// The included runtime rewritten as blocked gzip (windows/installer/gzip_members.h): the same tar
// data in independent gzip members, which the launcher inflates on every core. Every gzip reader
// (GNU tar, bsdtar, Python's tarfile) still reads it as one .tar.gz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media_description.h"

namespace mkmedia {

// Tar data in each member. Measured on a runtime-like tree (265 MB of tar data, 140 MB as gzip -6):
// members of 256 KiB, 512 KiB, 1, 2 and 4 MiB at zlib's default level make the archive 0.77, 0.49,
// 0.37, 0.31 and 0.28 % larger than gzip -6 makes it. 1 MiB keeps several members in flight for a few
// megabytes, and a runtime of 100 MB gives a hundred members to share among the cores.
constexpr size_t kBlockedPieceSize = 1u << 20;

// The archive's tar data (as the launcher reads it: gzip members or a plain tar) as blocked gzip,
// compressed at zlib's default level. False, with `problem` set, when the archive cannot be read
// through.
bool blockedArchive(const std::vector<uint8_t>& archive, std::vector<uint8_t>& blocked, std::string& problem,
                    size_t pieceSize = kBlockedPieceSize);

// Whether `data` begins a blocked archive: its first member carries the member length.
bool isBlockedArchive(const uint8_t* data, size_t size);

// The included "jre.tar.gz" of `d` rewritten as blocked gzip, unless `d.blockRuntime` is off. An
// archive the launcher would not unpack is left as it is (the description's check refuses it). The
// rewritten archive is checked as the original was; false, with `error` set, when it fails the
// check or the file cannot be read.
bool blockIncludedRuntime(MediaDescription& d, std::string& error);

}  // namespace mkmedia
