#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "filter/byte_sieve.h"
#include "filter/sieve.h"
#include "filter/utf8_sieve.h"

namespace tessaline {

class Transliteration;

// How the bytes of a text are read: 8-bit text in the code page, or UTF-8.
enum class TextEncoding { CodePage, Utf8 };

// Text decoded for the character-by-character work. A malformed UTF-8 byte becomes the lone
// surrogate U+DC80 to U+DCFF for its value: no well-formed text holds one, no keep set has it,
// and it passes the transliteration untouched.
class TextDecoder {
public:
    TextDecoder(TextEncoding encoding, const CodePage& codePage)
        : encoding_(encoding), codePage_(codePage) {}

    // Between texts: the next one is in this encoding.
    void setEncoding(TextEncoding encoding) { encoding_ = encoding; }

    // Appends the characters of the next piece; a character cut at its end waits for the next.
    void feed(std::string_view piece, std::u16string& out);
    // Ends the text: the bytes of an unfinished character are malformed.
    void finish(std::u16string& out);

    // True while the start of a character waits for the rest of it.
    bool holdsPartialCharacter() const { return !carry_.empty(); }

    static bool IsMalformedByte(char32_t character) {
        return character >= 0xDC80 && character <= 0xDCFF;
    }

private:
    std::size_t decodeUtf8(const unsigned char* data, std::size_t size, std::size_t from,
                           std::size_t stopAt, std::u16string& out) const;

    TextEncoding encoding_;
    const CodePage& codePage_;
    std::string carry_;
};

// "U+00E9" and "LATIN SMALL LETTER E WITH ACUTE" for a removed character; "0xFF" and
// "<malformed UTF-8 byte>" for a malformed byte.
struct CharacterLabel {
    std::string code;
    std::string name;
};
CharacterLabel LabelOf(char32_t character);

// How many of each character a text lost, in code point order, malformed bytes last.
struct RemovalTally {
    struct Order {
        bool operator()(char32_t a, char32_t b) const { return rank(a) < rank(b); }
        static std::uint64_t rank(char32_t c) {
            return TextDecoder::IsMalformedByte(c) ? 0x110000u + c : c;
        }
    };
    std::map<char32_t, std::uint64_t, Order> counts;
    void add(const RemovalTally& other);
    bool empty() const { return counts.empty(); }
};

struct CleanerSettings {
    KeepOption keep = KeepOption::PrintableASCII;
    TextEncoding encoding = TextEncoding::CodePage;
    bool transliterate = false;  // ICU's Latin-ASCII before the keep filter
    bool countRemoved = false;   // keep a RemovalTally
};

// A keep filter over a byte stream fed in pieces of any size, optionally after transliteration
// and counting what it removes. Plain code page text goes through the byte sieve; the rest is
// decoded, filtered character by character and encoded again (kept characters are copied
// unchanged).
class TextCleaner {
public:
    TextCleaner(const CleanerSettings& settings, const CodePage& codePage,
                PlatformServices& services);
    ~TextCleaner();

    // Appends the cleaned text of the next piece to out.
    void feed(std::string_view piece, std::string& out);
    // Ends one text: appends what was held back. The cleaner can then take the next text.
    void finish(std::string& out);
    // Between texts: the next one is in this encoding; one starting with the UTF-8 byte-order
    // mark keeps it.
    void setEncoding(TextEncoding encoding, bool byteOrderMark = false);
    // What was removed since the last call.
    RemovalTally takeRemoved();

private:
    void filter(std::u16string_view text, std::string& out);

    CleanerSettings settings_;
    const CodePage& codePage_;
    ByteSieve byteSieve_;
    CharacterSet kept_;
    std::unique_ptr<Utf8Sieve> utf8Sieve_;
    std::unique_ptr<Transliteration> transliteration_;
    TextDecoder decoder_;
    std::u16string decoded_;
    std::u16string transliterated_;
    std::array<std::uint64_t, 256> byteCounts_{};
    RemovalTally removed_;
    PlatformServices& services_;
    std::size_t markBytesLeft_ = 0;  // of the byte-order mark, passed through unchanged
};

// Where a character that cleaning would remove stands: line and column counted from 1, columns
// in characters (a malformed byte is one).
struct Finding {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    char32_t character = 0;
};

// Finds every character that cleaning with these settings would remove, without cleaning.
// With transliteration, a character whose transliteration the keep option keeps whole is not
// removed but spelled differently, so it is not a finding.
class CheckScanner {
public:
    CheckScanner(const CleanerSettings& settings, const CodePage& codePage);
    ~CheckScanner();

    using FindingHandler = std::function<void(const Finding&)>;
    void feed(std::string_view piece, const FindingHandler& found);
    // Ends one text; the next starts at line 1, column 1.
    void finish(const FindingHandler& found);
    // Between texts: the next one is in this encoding; a byte-order mark at its start is no
    // character of the text.
    void setEncoding(TextEncoding encoding, bool byteOrderMark = false);

private:
    void scan(const FindingHandler& found);
    void report(char32_t character, const FindingHandler& found);
    bool removes(char32_t character);

    CharacterSet kept_;
    std::unique_ptr<Transliteration> transliteration_;
    std::unordered_map<char32_t, bool> transliterationKeeps_;
    TextDecoder decoder_;
    std::u16string decoded_;
    Finding at_;
    std::size_t markBytesLeft_ = 0;
};

}  // namespace tessaline
