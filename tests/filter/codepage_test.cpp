/*
 * Checks the single-byte code page tables and how a code page is chosen from an override string
 * and three locale strings. Each table is walked over all 256 bytes to prove that decode and
 * tryEncode undo each other, and chosen bytes are compared against expected characters. encode is
 * shown to put a question mark for each character a page cannot hold. ChooseCodePage must prefer a
 * valid override, then the first non-empty locale, then fall back to 1252, with a warning for any
 * override it rejects.
 */
#include "filter/codepage.h"

#include <gtest/gtest.h>

#include <set>

namespace tessaline {
namespace {

TEST(CodePage, SupportsTheWindowsSingleByteCodePages) {
    EXPECT_EQ(CodePage::supportedNumbers(),
              (std::vector<int>{874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}));
    EXPECT_EQ(CodePage::find(1252), &CodePage::windows1252());
    // 65001 is not in the supported list, so find gives null rather than a table.
    EXPECT_EQ(CodePage::find(65001), nullptr);
    EXPECT_EQ(CodePage::find(0), nullptr);
}

TEST(CodePage, EveryTableIsABijectionThatRoundTrips) {
    for (int number : CodePage::supportedNumbers()) {
        const CodePage& page = *CodePage::find(number);
        std::set<char16_t> seen;
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t ch = page.decode(static_cast<unsigned char>(byte));
            // Bytes below 128 must decode to themselves, so the lower half of every table matches
            // ASCII.
            if (byte < 128) {
                EXPECT_EQ(ch, byte) << number;
            }
            // Inserting into the set fails on a repeat, which catches two bytes that decode to the
            // same character.
            EXPECT_TRUE(seen.insert(ch).second) << number << " byte " << byte;
            // ASSERT stops at the first broken round trip, so one wrong table cannot flood the
            // output.
            ASSERT_EQ(page.tryEncode(ch), static_cast<unsigned char>(byte)) << number;
        }
    }
}

struct ByteCase {
    int codePage;
    unsigned char byte;
    char16_t expected;
};

TEST(CodePage, DecodesAsWindowsDoesIncludingUnassignedBytes) {
    // Bytes with no assigned character still decode to a character of their own (0x81 under 1252
    // gives U+0081), which the bijection test above depends on.
    const ByteCase cases[] = {
        {1252, 0x80, u'\u20AC'}, {1252, 0x81, u'\u0081'}, {1252, 0x8D, u'\u008D'},
        {1252, 0x9F, u'\u0178'}, {1252, 0xE9, u'\u00E9'}, {1252, 0xFF, u'\u00FF'},
        {1253, 0xD9, u'\u03A9'}, {1253, 0xAA, u'\uF8F9'}, {1251, 0xC0, u'\u0410'},
        {874, 0xDB, u'\uF8C1'},  {1255, 0xD9, u'\uF88D'}, {1257, 0xA1, u'\uF8FC'},
    };
    for (const ByteCase& c : cases) {
        EXPECT_EQ(CodePage::find(c.codePage)->decode(c.byte), c.expected)
            << c.codePage << " byte " << int(c.byte);
    }
}

TEST(CodePage, EncodesCharactersItCannotHoldAsQuestionMark) {
    const CodePage& page = CodePage::windows1252();
    // é and € map to 0xE9 and 0x80, while Ω and the CJK character each become '?'. The emoji is a
    // surrogate pair and yields two '?', one for each code unit.
    EXPECT_EQ(page.encode(u"Pok\u00E9mon \u03A9\u4E2D\u20AC\U0001F600"),
              std::string("Pok\xE9mon ??\x80??"));
    // Byte 0x80 decodes to the euro sign under 1252, so U+0080 is not among the characters the
    // page holds.
    EXPECT_FALSE(page.holds(u'\u0080'));
    EXPECT_TRUE(CodePage::find(1253)->holds(u'\u03A9'));
    // The explicit length of 3 keeps the embedded NUL, which decodes like any other byte.
    EXPECT_EQ(page.decode(std::string_view("a\0\x80", 3)), std::u16string(u"a\0\u20AC", 3));
}

struct LocaleCase {
    const char* locale;
    int codePage;
};

TEST(CodePageChoice, FollowsTheLocaleLikeWindows) {
    // Locales with no table of their own, Japanese here, as well as C and POSIX, fall back to
    // 1252. The "@latin" modifier moves Serbian from 1251 to 1250.
    const LocaleCase cases[] = {
        {"en_US.UTF-8", 1252}, {"de_DE", 1252},       {"C", 1252},           {"POSIX", 1252},
        {"ja_JP.UTF-8", 1252}, {"el_GR.UTF-8", 1253}, {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},
        {"sr_RS", 1251},       {"sr_RS@latin", 1250}, {"pl_PL.UTF-8", 1250}, {"cs_CZ", 1250},
        {"tr_TR.UTF-8", 1254}, {"az_AZ", 1254},       {"he_IL.UTF-8", 1255}, {"ar_EG", 1256},
        {"fa_IR", 1256},       {"lt_LT", 1257},       {"et_EE", 1257},       {"vi_VN", 1258},
        {"th_TH.UTF-8", 874},
    };
    for (const LocaleCase& c : cases)
        EXPECT_EQ(CodePageForLocale(c.locale), c.codePage) << c.locale;
}

TEST(CodePageChoice, TakesTheFirstSetLocaleVariableThenTheOverride) {
    // A null first argument means no override, and the first locale string that is set wins.
    EXPECT_EQ(ChooseCodePage(nullptr, "el_GR", "ru_RU", "tr_TR").number, 1253);
    // An empty locale string counts as unset, so the next one decides.
    EXPECT_EQ(ChooseCodePage(nullptr, "", "ru_RU", "tr_TR").number, 1251);
    EXPECT_EQ(ChooseCodePage(nullptr, nullptr, nullptr, "tr_TR").number, 1254);
    EXPECT_EQ(ChooseCodePage(nullptr, nullptr, nullptr, nullptr).number, 1252);

    // A supported override beats the locale and raises no warning.
    const CodePageChoice chosen = ChooseCodePage("1253", nullptr, nullptr, "ru_RU");
    EXPECT_EQ(chosen.number, 1253);
    EXPECT_TRUE(chosen.warning.empty());
    // An empty override counts as no override, so there is no warning.
    EXPECT_TRUE(ChooseCodePage("", nullptr, nullptr, "ru_RU").warning.empty());
}

TEST(CodePageChoice, AnUnusableOverrideIsReportedAndTheLocaleUsed) {
    // The cases are an unsupported number, trailing letters, non-digits, a sign and a leading
    // blank, so the number is parsed strictly.
    for (const char* bad : {"65001", "1252x", "abc", "-1252", " 1253"}) {
        const CodePageChoice chosen = ChooseCodePage(bad, nullptr, nullptr, "ru_RU");
        EXPECT_EQ(chosen.number, 1251) << bad;
        // The warning must quote the rejected text and name the number used instead.
        EXPECT_NE(chosen.warning.find(bad), std::string::npos) << chosen.warning;
        EXPECT_NE(chosen.warning.find("1251"), std::string::npos) << chosen.warning;
    }
}

}  // namespace
}  // namespace tessaline
