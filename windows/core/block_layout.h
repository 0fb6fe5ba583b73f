// The appended block's fixed values, shared by the launchers that read it and the builder that writes
// it. Portable C++.
#pragma once

#include <cstdint>

// The block's header starts with it (little-endian); the installer data section too (big-endian).
constexpr uint32_t kBlockMagic = 0xE8E413D5;
// Every byte of an included file is stored combined with it by exclusive-or.
constexpr uint8_t kScrambleByte = 0xA7;
