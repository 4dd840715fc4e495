#pragma once

#include <string>
#include <string_view>

namespace tessaline {

// Whole-string conversions for messages, names and paths; malformed input becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);
// Plain ASCII literal or number into the program's text type.
std::u16string Ascii16(std::string_view ascii);

}  // namespace tessaline
