// The data block the launchers read behind their executable image: header, content and padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media_description.h"

namespace mkmedia {

// The whole block: header, content and zero padding to a multiple of 8 bytes.
// Entries 2002 and 2003 are added from the included files unless the description sets them.
// Fails (false, `error` set) when an included or data file cannot be read or a name repeats.
bool buildBlock(const MediaDescription& d, std::vector<uint8_t>& block, std::string& error);

// CRC-32 (the zlib/PNG polynomial) of a byte range, continuing from `crc`.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace mkmedia
