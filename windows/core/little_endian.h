// Little-endian integers in byte buffers, as file formats store them (portable C++).
#pragma once

#include <cstdint>

// The `count` bytes (at most 4) at `bytes`, least significant first.
inline uint32_t readLittleEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Stores the low `count` bytes of `value` at `bytes`, least significant first.
inline void writeLittleEndian(uint8_t* bytes, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}
