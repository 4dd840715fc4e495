#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// One Windows single-byte code page: the program's counterpart of the system ANSI code page.
// Every conversion between 8-bit and 16-bit text goes through one of these, passed in explicitly.
class CodePage {
public:
    // The code page with that number, or nullptr when it is not one of the supported tables.
    static const CodePage* find(int number);
    static const CodePage& windows1252();
    static std::vector<int> supportedNumbers();

    int number() const { return number_; }

    char16_t decode(unsigned char byte) const { return toUnicode_[byte]; }
    // The byte for the character, or std::nullopt when the code page cannot hold it.
    std::optional<unsigned char> tryEncode(char16_t ch) const;
    // The byte for the character; "?" (63) when the code page cannot hold it.
    unsigned char encode(char16_t ch) const {
        const auto byte = tryEncode(ch);
        return byte ? *byte : static_cast<unsigned char>('?');
    }
    bool holds(char16_t ch) const { return tryEncode(ch).has_value(); }

    std::u16string decode(std::string_view bytes) const;
    void decodeAppend(std::string_view bytes, std::u16string& out) const;
    std::string encode(std::u16string_view text) const;
    void encodeAppend(std::u16string_view text, std::string& out) const;

    // Builds the reverse table up front (it is otherwise built on first use); safe from any thread.
    const std::array<std::uint8_t, 65536>& reverseTable() const;

    CodePage(int number, const char16_t (&toUnicode)[256]);

private:
    int number_;
    std::array<char16_t, 256> toUnicode_{};
};

// The program's code page, worked out the way Windows picks its ANSI code page. The caller passes
// the environment in, so nothing below main reads it.
struct CodePageChoice {
    int number = 1252;
    // Set when the override was present but not usable; the caller tells the user once.
    std::string warning;
};

// Windows' ANSI code page for a POSIX locale name such as "el_GR.UTF-8" or "sr_RS@latin".
int CodePageForLocale(std::string_view locale);

CodePageChoice ChooseCodePage(const char* override, const char* lcAll, const char* lcCtype,
                              const char* lang);

}  // namespace tessaline
