// UTF-8 and UTF-16 for the description's texts and the block's messages.
#pragma once

#include <string>
#include <string_view>

namespace mkmedia {

// Strict decoding: overlong forms, surrogates and values above U+10FFFF are refused, or replaced by
// U+FFFD when `replaceInvalid` is set.
bool decodeUtf8(std::string_view text, std::u16string& out, bool replaceInvalid);

// A single UTF-16 unit written into an 8-bit text; a lone surrogate gets its 3-byte form.
void appendUtf8(std::string& out, char16_t unit);

// UTF-8 to UTF-16 for message texts.
std::u16string utf16(const std::string& utf8);

// UTF-16 to UTF-8 for showing message texts; a lone surrogate gets its 3-byte form.
std::string utf8(const std::u16string& text);

// A text as a description's quoted string writes it: line feeds, tabs, backslashes and quotes
// escaped; other control characters as \xHH in a configuration text (8-bit) and \uHHHH in a message
// (UTF-16), like lone surrogates; a configuration text that is not UTF-8 shows its upper bytes as \xHH.
std::string quotedText(std::string_view bytes);
std::string quotedText(const std::u16string& units);

}  // namespace mkmedia
