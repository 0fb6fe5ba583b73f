// A SHA-256 digest as a setup file writes it: 64 hex digits, shared by the launcher, which compares
// a downloaded runtime with it, and the setup-file builder, which writes and checks it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr size_t kSha256Bytes = 32;
using Sha256Digest = std::array<uint8_t, kSha256Bytes>;

// Exactly 64 hex digits in either letter case, nothing else (no spaces, no "0x"); otherwise none.
std::optional<Sha256Digest> parseSha256Text(std::string_view text);

// The 64 hex digits in lower case.
std::string sha256Text(const Sha256Digest& digest);
