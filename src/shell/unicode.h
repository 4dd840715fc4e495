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
void AppendUtf16FromUtf8KeepingBytes(std::u16string& out, std::string_view text);
// What a lead byte of UTF-8 asks of what follows: the character's length in bytes (0 for a byte
// that starts no character) and the range of its second byte, which rules out overlong forms,
// surrogates and values above U+10FFFF; later bytes are 0x80 to 0xBF.
struct Utf8Lead {
    int length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
};
constexpr Utf8Lead Utf8LeadOf(unsigned char lead) {
    if (lead < 0x80) return {1, 0x80, 0xBF};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// Length of the well-formed UTF-8 character at data (1 to 4) with its code point in codePoint;
// 0 when the available bytes are a correct but unfinished start; -1 when the first byte is
// malformed (overlong forms, surrogates and values above U+10FFFF are malformed).
int DecodeUtf8(const unsigned char* data, std::size_t available, char32_t& codePoint);
// Plain ASCII literal or number into the program's text type.
std::u16string Ascii16(std::string_view ascii);

}  // namespace tessaline
