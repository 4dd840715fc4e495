/*
 * Converts text between UTF-16 and UTF-8. Encoding joins surrogate pairs and turns lone surrogates
 * into U+FFFD. Decoding checks each character with DecodeUtf8, using the lengths and ranges from
 * Utf8LeadOf, and writes it as one or two UTF-16 units. A callback chooses what each rejected byte
 * becomes. Both directions copy a leading ASCII run before the per-character loop.
 */
#include "shell/unicode.h"

namespace tessaline {

std::string Utf8FromUtf16(std::u16string_view text) {
    // A leading run of ASCII, the common case for paths, is copied without a look at each
    // character's length.
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80)
        ++ascii;
    std::string out(ascii, '\0');
    for (std::size_t i = 0; i < ascii; ++i)
        out[i] = static_cast<char>(text[i]);
    if (ascii == text.size()) return out;
    // Each remaining unit yields at most three bytes (a pair yields four for two units): 10 ASCII
    // units then 5 others reserve 25.
    out.reserve(text.size() + 2 * (text.size() - ascii));
    for (std::size_t i = ascii; i < text.size(); ++i) {
        if (text[i] < 0x80) {  // runs of ASCII, the common case for paths
            out += static_cast<char>(text[i]);
            continue;
        }
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // For the pair D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone high or low surrogate becomes U+FFFD.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

int DecodeUtf8(const unsigned char* data, std::size_t available, char32_t& codePoint) {
    const unsigned char lead = data[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    const Utf8Lead rule = Utf8LeadOf(lead);
    const int length = rule.length;
    if (length == 0) return -1;
    // The mask keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t value = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        // Too few bytes gives 0 only if every byte seen so far was in range.
        if (static_cast<std::size_t>(k) >= available) return 0;
        const unsigned char next = data[k];
        const unsigned char low = k == 1 ? rule.secondLow : 0x80;
        const unsigned char high = k == 1 ? rule.secondHigh : 0xBF;
        // The caller then replaces just the lead byte and resumes at the next one, so the rejected
        // continuation byte is looked at again on its own.
        if (next < low || next > high) return -1;
        value = (value << 6) | (next & 0x3F);
    }
    codePoint = value;
    return length;
}

namespace {

// UTF-8 into UTF-16 at the end of out, with each malformed byte (or a character cut short at the
// end) replaced by what malformed gives for it.
template <class Malformed>
void AppendDecoded(std::u16string& out, std::string_view text, Malformed malformed) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t ascii = 0;
    while (ascii < text.size() && bytes[ascii] < 0x80)
        ++ascii;
    const std::size_t start = out.size();
    out.resize(start + ascii);
    for (std::size_t k = 0; k < ascii; ++k)
        out[start + k] = bytes[k];
    if (ascii == text.size()) return;
    // A byte never yields more than one UTF-16 unit (four bytes give two), so this bounds the
    // growth.
    out.reserve(start + text.size());
    std::size_t i = ascii;
    while (i < text.size()) {
        if (bytes[i] < 0x80) {  // runs of ASCII, the common case for paths
            out += static_cast<char16_t>(bytes[i++]);
            continue;
        }
        char32_t cp = 0;
        const int length = DecodeUtf8(bytes + i, text.size() - i, cp);
        if (length <= 0) {  // one replacement per byte
            // A lone C3 at the very end returns 0 and becomes one replacement, ending the loop.
            out += malformed(bytes[i++]);
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 splits into 0xF600 >> 10 = 0x3D, giving D83D, and 0xF600 & 0x3FF = 0x200,
            // giving DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<std::size_t>(length);
    }
}

template <class Malformed>
std::u16string DecodeToUtf16(std::string_view text, Malformed malformed) {
    std::u16string out;
    AppendDecoded(out, text, malformed);
    return out;
}

// Only bytes 0x80 to 0xFF reach it, as ASCII is copied before decoding, so results lie in DC80 to
// DCFF.
constexpr auto kKeepByte = [](unsigned char byte) { return char16_t(0xDC00 + byte); };

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
    return DecodeToUtf16(text, [](unsigned char) { return u'\uFFFD'; });
}

std::u16string Utf16FromUtf8KeepingBytes(std::string_view text) {
    return DecodeToUtf16(text, kKeepByte);
}

void AppendUtf16FromUtf8KeepingBytes(std::u16string& out, std::string_view text) {
    AppendDecoded(out, text, kKeepByte);
}

std::u16string Ascii16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace tessaline
