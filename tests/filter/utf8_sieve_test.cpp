/*
 * Tests Utf8Sieve, which filters UTF-8 bytes straight to UTF-8 output under a keep option and a
 * code page, dropping each malformed byte. The Sieve helper feeds the input in pieces of a chosen
 * size. Results are compared with hand-written expectations, with the same input fed whole, and
 * with the UTF-16 keep filters applied to the decoded text, including long inputs under every
 * supported code page.
 */
#include "filter/utf8_sieve.h"

#include <gtest/gtest.h>

#include <random>

#include "shell/unicode.h"
#include "support/fake_services.h"

namespace tessaline {
namespace {

using testing::FakeServices;

std::string Sieve(std::string_view input, KeepOption option, int codePage,
                  std::size_t piece = std::string::npos) {
    FakeServices services;
    // Each call builds a fresh sieve, so nothing carries over between runs.
    Utf8Sieve sieve(option, *CodePage::find(codePage), services);
    std::string out;
    // With piece at npos, the first substr takes all the input and at + npos is not below the
    // size, so the loop runs once. Empty input feeds nothing.
    for (std::size_t at = 0; at < input.size(); at += piece)
        sieve.feed(input.substr(at, piece), out);
    // finish takes no output, so a sequence cut short at the end can add nothing, as the
    // "truncated at the end" case expects.
    sieve.finish();
    return out;
}

// Where two long texts first differ; npos when they are equal.
std::size_t FirstDifference(const std::string& got, const std::string& expected) {
    if (got == expected) return std::string::npos;
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    // When one text is a prefix of the other, the length of the shorter is returned.
    return at;
}

struct Utf8Case {
    const char* name;
    std::string input;
    std::string keptByAscii;
    std::string keptByExtended;
};

TEST(Utf8Sieve, KeepsCharactersAsTheTextFilterDoesAndDropsEachMalformedByte) {
    // Every byte of a malformed sequence is dropped, whether it is overlong, an encoded surrogate
    // or above U+10FFFF. A truncated sequence never takes the ASCII that follows it.
    const Utf8Case cases[] = {
        {"sample", "Pok\u00E9mon \r\n\tand \u00D6land", "Pokmon \r\nand land",
         "Pok\u00E9mon \r\nand \u00D6land"},
        {"euro, emoji, CJK", "\u20AC\U0001F600\u4E2D!", "!", "\u20AC!"},
        {"lone continuation and bad lead",
         "a\x80"
         "b\xC0\xAF"
         "c\xFF",
         "abc", "abc"},
        {"truncated sequence then text",
         "\xE2\x82"
         "A",
         "A", "A"},
        {"encoded surrogate", "\xED\xA0\x80x", "x", "x"},
        {"overlong slash", "\xE0\x80\xAF/", "/", "/"},
        {"above U+10FFFF", "\xF4\x90\x80\x80z", "z", "z"},
        {"truncated at the end", "ok\xF0\x9F\x98", "ok", "ok"},
        {"C1 control", "\u0080\u0081", "", "\u0081"},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(Sieve(c.input, KeepOption::PrintableASCII, 1252), c.keptByAscii) << c.name;
        EXPECT_EQ(Sieve(c.input, KeepOption::PrintableASCIIExtended, 1252), c.keptByExtended)
            << c.name;
    }
    // Under 1253, omega is kept and é, which that page cannot hold, is dropped.
    EXPECT_EQ(Sieve("\u03A9\u00E9", KeepOption::PrintableASCIIExtended, 1253), "\u03A9");
}

TEST(Utf8Sieve, PiecesOfAnySizeGiveTheSameResult) {
    std::mt19937 random(99);
    // The atoms include truncated and malformed sequences, so piece boundaries fall inside bad
    // sequences as well as good ones.
    const std::string atoms[] = {"a",      " ",      "\r\n",       "\t",
                                 "\u00E9", "\u20AC", "\U0001F600", "\xE2\x82",
                                 "\x80",   "\xFF",   "\u03A9",     "\xED\xA0\x80"};
    for (int round = 0; round < 50; ++round) {
        std::string input;
        for (int k = 0; k < 60; ++k)
            input += atoms[random() % std::size(atoms)];
        for (KeepOption option : {KeepOption::PrintableASCII, KeepOption::PrintableASCIIExtended}) {
            const std::string whole = Sieve(input, option, 1252);
            // Small piece sizes that do not divide each other move the boundaries through every
            // position inside a multi-byte character.
            for (std::size_t piece : {1, 2, 3, 5, 7}) {
                ASSERT_EQ(Sieve(input, option, 1252, piece), whole) << round << " piece " << piece;
            }
        }
    }
}

TEST(Utf8Sieve, WellFormedTextMatchesTheUtf16Filter) {
    FakeServices services;
    const std::string input =
        "Gr\u00FC\u00DFe \u201Cquoted\u201D \u2014 \U0001F600 \u0410\u00A0end";
    const std::u16string filtered =
        KeepPrintableASCIIExtended(Utf16FromUtf8(input), CodePage::windows1252(), services);
    EXPECT_EQ(Sieve(input, KeepOption::PrintableASCIIExtended, 1252), Utf8FromUtf16(filtered));
}

TEST(Utf8Sieve, LongTextMatchesTheUtf16FilterUnderEveryCodePage) {
    // Long enough for the vector path, with characters of every length across its 64-byte
    // blocks, whole and in pieces that cut characters; well-formed, then with a stray byte.
    FakeServices services;
    const std::string atoms[] = {"a",      "Z ",     "\r\n",   "\t",     "\x7F",      "\u00E9",
                                 "\u00A0", "\u0081", "\u20AC", "\u201C", "\u2122",    "\u03A9",
                                 "\u0416", "\u05D0", "\u0E01", "\u6771", "\U0001F600"};
    std::mt19937 random(7);
    std::string wellFormed;
    // Atoms are appended until the text passes 20000 bytes, far longer than one 64-byte block.
    while (wellFormed.size() < 20000)
        wellFormed += atoms[random() % std::size(atoms)];
    // A lead byte before ASCII, which makes it malformed and nothing else.
    const std::size_t stray = wellFormed.find_first_of("aZ\r", 9000);
    const std::string withStray = wellFormed.substr(0, stray) + "\xC3" + wellFormed.substr(stray);
    for (const int codePage : CodePage::supportedNumbers()) {
        for (KeepOption option : {KeepOption::PrintableASCII, KeepOption::PrintableASCIIExtended}) {
            const std::string expected = Utf8FromUtf16(
                KeepFilter(option, Utf16FromUtf8(wellFormed), *CodePage::find(codePage), services));
            // Besides the whole input, the piece sizes 4099 and 130 are not multiples of 64, so
            // the cuts shift across the blocks.
            for (const std::size_t piece : {std::string::npos, std::size_t{4099}, std::size_t{130}})
                ASSERT_EQ(FirstDifference(Sieve(wellFormed, option, codePage, piece), expected),
                          std::string::npos)
                    << codePage << " piece " << piece;
            // The stray byte goes alone; a lead byte takes nothing with it.
            ASSERT_EQ(FirstDifference(Sieve(withStray, option, codePage), expected),
                      std::string::npos)
                << codePage;
        }
    }
}

}  // namespace
}  // namespace tessaline
