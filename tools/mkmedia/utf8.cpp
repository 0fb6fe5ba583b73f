/*
 * Converts between UTF-8 and UTF-16 and writes texts as escaped, quoted strings. decodeUtf8 checks
 * each sequence strictly and emits surrogate pairs above U+FFFF, and utf16 is its replacing form.
 * utf8 rebuilds 4-byte sequences from well-formed pairs, and appendUtf8 writes every other single
 * unit. The two quotedText forms share escapeAscii and appendHex for the ASCII range and differ
 * only in how they show what lies above it.
 */
#include "utf8.h"

#include <cstdint>

namespace mkmedia {

bool decodeUtf8(std::string_view text, std::u16string& out, bool replaceInvalid) {
    size_t i = 0;
    while (i < text.size()) {
        // The lead byte fixes the sequence length and the smallest code point that length may
        // carry; a continuation byte (0x80 to 0xBF) or 0xF8 to 0xFF as lead leaves length 0, which
        // is invalid.
        const auto lead = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0;
        size_t length = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead, length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, length = 2, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, length = 3, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, length = 4, minimum = 0x10000;
        }
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Example: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9, which is at least 0x80 and so is kept;
        // the overlong C0 80 gives 0, below 0x80, and is refused.
        valid = valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            if (!replaceInvalid) return false;
            out.push_back(u'\uFFFD');
            // Only the lead byte is skipped, so each following byte is judged anew as a lead: C0
            // 80 becomes two U+FFFD.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D
            // and the low unit 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return true;
}

void appendUtf8(std::string& out, char16_t unit) {
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

std::u16string utf16(const std::string& utf8) {
    std::u16string out;
    // In replacing mode decoding cannot fail, so the result is not checked.
    decodeUtf8(utf8, out, true);
    return out;
}

std::string utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // Only a high unit directly followed by a low unit forms a pair; any other unit, a lone
        // surrogate included, goes through appendUtf8 as its 3-byte form.
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] < 0xE000;
        if (!pair) {
            appendUtf8(out, unit);
            continue;
        }
        // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F
        // 98 80.
        const char32_t point = 0x10000 + ((char32_t)(unit - 0xD800) << 10) + (char32_t)(text[++i] - 0xDC00);
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
    return out;
}

namespace {

void appendHex(std::string& out, unsigned value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    // Writes `digits` uppercase hex digits, most significant first: 0x1B with 2 digits gives "1B".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 15];
}

// The escape of an ASCII character, or false when it stands as it is.
bool escapeAscii(char32_t c, bool utf16, std::string& out) {
    switch (c) {
        case '\n': out += "\\n"; return true;
        case '\r': out += "\\r"; return true;
        case '\t': out += "\\t"; return true;
        case '\\': out += "\\\\"; return true;
        case '"': out += "\\\""; return true;
    }
    if (c >= 0x20 && c != 0x7F) return false;
    out += utf16 ? "\\u00" : "\\x";
    appendHex(out, static_cast<unsigned>(c), 2);
    return true;
}

}  // namespace

std::string quotedText(std::string_view bytes) {
    std::u16string unused;
    // The whole text is checked first: a single invalid sequence makes every byte at or above 0x80
    // show as \xHH, while valid UTF-8 keeps its multibyte characters.
    const bool utf8Text = decodeUtf8(bytes, unused, false);
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && !utf8Text) {
            out += "\\x";
            appendHex(out, byte, 2);
        } else if (byte >= 0x80 || !escapeAscii(byte, false, out)) {
            out += c;
        }
    }
    return out + "\"";
}

std::string quotedText(const std::u16string& units) {
    std::string out = "\"";
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            if (!escapeAscii(unit, true, out)) out += static_cast<char>(unit);
            continue;
        }
        const bool high = unit >= 0xD800 && unit < 0xDC00, low = unit >= 0xDC00 && unit < 0xE000;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            out += utf8(units.substr(i, 2));
            ++i;
        } else if (high || low) {
            out += "\\u";
            appendHex(out, unit, 4);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out + "\"";
}

}  // namespace mkmedia
