// Text of the stand-in VM: the modified UTF-8 of the JNI, UTF-8 for the report, and class names.
#pragma once

#include <cstddef>
#include <string>

namespace standin_jvm {

// Modified UTF-8, to and from characters.
std::u16string decodeModifiedUtf8(const std::string& bytes);
std::string encodeModifiedUtf8(const char16_t* text, size_t length);
// Standard UTF-8, a surrogate pair as one character.
std::string toUtf8(const std::u16string& text);
std::u16string fromAscii(const std::string& text);
// A class name in '.' form.
std::string dotted(std::string name);

}  // namespace standin_jvm
