// The included runtime "jre.tar.gz": whether the launcher can unpack it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mkmedia {

// Reads the gzip-compressed tar archive through with the launcher's tar reader: the gzip data and its
// trailer (check value and length), every header, the extensions (pax and GNU long names) and what
// they name, entry sizes, names that stay inside the target folder, the end of the archive and at
// least one file; and every path by the rules the unpacking writes with (tar_paths.h). Empty when it
// can be unpacked, otherwise what is wrong (the reason the unpacking logs, where it refuses the
// archive).
std::string runtimeArchiveProblem(const std::vector<uint8_t>& archive);
std::string runtimeArchiveProblem(const uint8_t* archive, size_t size);

// The archive's tar data as the launcher's unpacking inflates it, handed to `take` in pieces of
// `pieceSize` bytes (the last one shorter, or none for no data); empty when it was read to its end,
// otherwise why not.
std::string readArchiveData(const uint8_t* archive, size_t size, size_t pieceSize,
                            const std::function<void(const uint8_t*, size_t)>& take);

}  // namespace mkmedia
