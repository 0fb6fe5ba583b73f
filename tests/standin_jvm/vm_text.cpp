// Text of the stand-in VM: modified UTF-8, UTF-8 and class names.
#include "vm_text.h"

#include <algorithm>

namespace standin_jvm {

// Modified UTF-8 (standard UTF-8 is read as well; a byte that is neither gives its Latin-1 character).
std::u16string decodeModifiedUtf8(const std::string& bytes) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
    const auto* end = p + bytes.size();
    // The continuation checks can read one byte past the last one only while the bytes before it
    // are continuations. c_str() ends in a NUL there, which fails the check, so a sequence cut off
    // at the end falls to the Latin-1 branch.
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++p;
        } else if ((c & 0xe0) == 0xc0 && (p[1] & 0xc0) == 0x80) {
            // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. The modified form C0 80 gives 0, the NUL
            // character.
            out.push_back(char16_t(((c & 0x1f) << 6) | (p[1] & 0x3f)));
            p += 2;
        } else if ((c & 0xf0) == 0xe0 && (p[1] & 0xc0) == 0x80 && (p[2] & 0xc0) == 0x80) {
            out.push_back(char16_t(((c & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f)));
            p += 3;
        } else if ((c & 0xf8) == 0xf0 && (p[1] & 0xc0) == 0x80 && (p[2] & 0xc0) == 0x80 && (p[3] & 0xc0) == 0x80) {
            unsigned code = ((c & 0x07) << 18) | ((p[1] & 0x3f) << 12) | ((p[2] & 0x3f) << 6) | (p[3] & 0x3f);
            // F0 9F 98 80 gives code 0x1F600, then 0xF600 after the subtraction, which splits into
            // 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
            code -= 0x10000;
            out.push_back(char16_t(0xd800 + (code >> 10)));
            out.push_back(char16_t(0xdc00 + (code & 0x3ff)));
            p += 4;
        } else {  // not UTF-8: the byte as a Latin-1 character
            out.push_back(char16_t(c));
            ++p;
        }
    }
    return out;
}

std::string encodeModifiedUtf8(const char16_t* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        unsigned c = text[i];
        // NUL goes to the two-byte branch as C0 80. Each surrogate is written on its own as three
        // bytes, so no four-byte form is ever produced.
        if (c != 0 && c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xc0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else {
            out.push_back(char(0xe0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

std::string toUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned c = text[i];
        // Only a high surrogate followed by a low one is joined into one code point. A lone
        // surrogate is written as three bytes.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xc0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.push_back(char(0xe0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else {
            out.push_back(char(0xf0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

std::u16string fromAscii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string dotted(std::string name) {
    // "java/lang/String" becomes "java.lang.String".
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

}  // namespace standin_jvm
