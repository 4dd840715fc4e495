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
    Utf8Sieve sieve(option, *CodePage::find(codePage), services);
    std::string out;
    for (std::size_t at = 0; at < input.size(); at += piece)
        sieve.feed(input.substr(at, piece), out);
    sieve.finish();
    return out;
}

struct Utf8Case {
    const char* name;
    std::string input;
    std::string keptByAscii;
    std::string keptByExtended;
};

TEST(Utf8Sieve, KeepsCharactersAsTheTextFilterDoesAndDropsEachMalformedByte) {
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
    EXPECT_EQ(Sieve("\u03A9\u00E9", KeepOption::PrintableASCIIExtended, 1253), "\u03A9");
}

TEST(Utf8Sieve, PiecesOfAnySizeGiveTheSameResult) {
    std::mt19937 random(99);
    const std::string atoms[] = {"a",      " ",      "\r\n",       "\t",
                                 "\u00E9", "\u20AC", "\U0001F600", "\xE2\x82",
                                 "\x80",   "\xFF",   "\u03A9",     "\xED\xA0\x80"};
    for (int round = 0; round < 50; ++round) {
        std::string input;
        for (int k = 0; k < 60; ++k)
            input += atoms[random() % std::size(atoms)];
        for (KeepOption option : {KeepOption::PrintableASCII, KeepOption::PrintableASCIIExtended}) {
            const std::string whole = Sieve(input, option, 1252);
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

}  // namespace
}  // namespace tessaline
