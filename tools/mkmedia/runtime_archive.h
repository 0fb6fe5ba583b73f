// The included runtime "jre.tar.gz": whether the launcher can unpack it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkmedia {

// Reads the gzip-compressed tar archive through as the launcher's unpacking does: the gzip data and
// its trailer (check value and length), every header's magic and check sum, entry sizes, names that
// stay inside the target folder, the end of the archive and at least one file. Empty when it can be
// unpacked, otherwise what is wrong.
std::string runtimeArchiveProblem(const std::vector<uint8_t>& archive);

}  // namespace mkmedia
