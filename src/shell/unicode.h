#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaline {

// Whole-string conversions for messages, names and paths; malformed input becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);
// The same, but each malformed byte b becomes the lone surrogate U+DC00 + b (which well-formed
// UTF-8 never yields), so that the very bytes can be had back: how file names are held.
std::u16string Utf16FromUtf8KeepingBytes(std::string_view text);
// Length of the well-formed UTF-8 character at data (1 to 4) with its code point in codePoint;
// 0 when the available bytes are a correct but unfinished start; -1 when the first byte is
// malformed (overlong forms, surrogates and values above U+10FFFF are malformed).
int DecodeUtf8(const unsigned char* data, std::size_t available, char32_t& codePoint);
// Plain ASCII literal or number into the program's text type.
std::u16string Ascii16(std::string_view ascii);

}  // namespace tessaline
