// SHA-256 (FIPS 180-4) in portable C++, for the builder on any host: the digest of a runtime archive
// that the launcher checks after downloading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sha256_text.h"

namespace mkmedia {

Sha256Digest sha256(std::span<const uint8_t> bytes);

}  // namespace mkmedia
