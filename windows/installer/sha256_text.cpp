/*
 * Converts a 32-byte SHA-256 digest to and from 64 hex digits; parsing reads each byte as two
 * digits, high one first, and gives nothing on a wrong length or any non-hex character.
 */
#include "sha256_text.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Sha256Digest> parseSha256Text(std::string_view text) {
    if (text.size() != 2 * kSha256Bytes) return std::nullopt;
    Sha256Digest digest{};
    for (size_t i = 0; i < kSha256Bytes; ++i) {
        const int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example "a3" gives 10 * 16 + 3 = 163.
        digest[i] = (uint8_t)(high * 16 + low);
    }
    return digest;
}

std::string sha256Text(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * kSha256Bytes);
    for (uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}
