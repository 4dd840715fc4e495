/*
 * Tests the UTF-16 keep filters and StringSieve. One filter strips text to printable ASCII, the
 * other to printable ASCII plus the characters the code page holds, and StringSieve keeps or drops
 * the members of a given set. The set builders are checked for size and order, the filters against
 * hand-made cases under two code pages, and a random test shows that filtering in arbitrary pieces
 * and joining the results equals filtering the whole. That equality means the filters carry no
 * state from one call to the next. FakeServices records any message shown, and none is expected.
 */
#include "filter/sieve.h"

#include <gtest/gtest.h>

#include <random>

#include "support/fake_services.h"

namespace tessaline {
namespace {

using testing::FakeServices;

// é, Ö, a tab and a CRLF make the two filters give different results on the same text.
const std::u16string kSample = u"Pok\u00E9mon becomes Pokemon \r\n\tand \u00D6land becomes Oland";

struct FilterCase {
    const char* name;
    int codePage;
    std::u16string text;
    std::u16string keptByAscii;
    std::u16string keptByExtended;
};

TEST(KeepFilters, KeepExactlyTheirSets) {
    // Both filters remove tab, NUL, other controls and DEL, and keep CR and LF wherever they
    // appear. Under 1252 the extended set gains whatever the upper half decodes to, so U+0081
    // survives while U+0080 and U+009F do not, since those bytes decode to other characters.
    // Surrogates, paired or lone, are always dropped.
    const FilterCase cases[] = {
        {"empty", 1252, u"", u"", u""},
        {"only removed characters", 1252, u"\t\t\u007F\U0001F600", u"", u""},
        {"line ends anywhere", 1252, u"a\r\nb\rc\nd", u"a\r\nb\rc\nd", u"a\r\nb\rc\nd"},
        {"controls and DEL", 1252, std::u16string(u"\0\t\v\f\x1F\x7F x", 8), u" x", u" x"},
        {"space and tilde", 1252, u" ~", u" ~", u" ~"},
        {"sample", 1252, kSample, u"Pokmon becomes Pokemon \r\nand land becomes Oland",
         u"Pok\u00E9mon becomes Pokemon \r\nand \u00D6land becomes Oland"},
        {"1252 extended characters", 1252,
         u"\u20AC\u201C\u201D\u2013\u2014\u00A0\u0081\u0080\u009F", u"",
         u"\u20AC\u201C\u201D\u2013\u2014\u00A0\u0081"},
        {"surrogate pair and lone halves", 1252, u"a\U0001F600b\xD800\xDC00", u"ab", u"ab"},
        {"U+FFFF and CJK", 1252, u"\uFFFF\u4E2Dz", u"z", u"z"},
        {"omega under 1252", 1252, u"\u03A9", u"", u""},
        {"omega under 1253", 1253, u"\u03A9\u00E9", u"", u"\u03A9"},
    };
    FakeServices services;
    for (const FilterCase& c : cases) {
        const CodePage& page = *CodePage::find(c.codePage);
        EXPECT_EQ(KeepPrintableASCII(c.text, page, services), c.keptByAscii) << c.name;
        EXPECT_EQ(KeepPrintableASCIIExtended(c.text, page, services), c.keptByExtended) << c.name;
    }
    // No case may raise a message through the services.
    EXPECT_TRUE(services.messages.empty());
}

TEST(KeepFilters, BuildTheirSetsThroughTheCodePage) {
    const std::u16string ascii = PrintableASCIISet(CodePage::windows1252());
    // 97 is CR and LF plus the 95 characters from space through tilde.
    ASSERT_EQ(ascii.size(), 97u);
    // LF comes first, then CR, then space upward.
    EXPECT_EQ(ascii.substr(0, 3), u"\n\r ");
    EXPECT_EQ(ascii.back(), u'~');
    const std::u16string extended = PrintableASCIIExtendedSet(*CodePage::find(1253));
    // 225 is the 97 ASCII entries plus one for each of the 128 upper bytes.
    ASSERT_EQ(extended.size(), 225u);
    EXPECT_EQ(extended.substr(0, 97), ascii);
    // The upper bytes follow in byte order, so byte 0xD9 sits at 97 + 0x59 = 186, and under 1253
    // it decodes to omega.
    EXPECT_EQ(extended[97 + (0xD9 - 128)], u'\u03A9');
}

TEST(StringSieve, KeepFlagFalseDropsTheSet) {
    FakeServices services;
    const CodePage& page = CodePage::windows1252();
    const std::u16string text = u"a\tb\u00E9\U0001F600\x7F\r\n";
    // With the keep flag false, the set's members go and everything else stays: tab, é, the emoji
    // and DEL.
    EXPECT_EQ(StringSieve(text, PrintableASCIISet(page), false, services),
              u"\t\u00E9\U0001F600\x7F");
    // An empty set keeps nothing when the flag is true and everything when it is false.
    EXPECT_EQ(StringSieve(text, u"", true, services), u"");
    EXPECT_EQ(StringSieve(text, u"", false, services), text);
    // Binary comparison: no case folding.
    EXPECT_EQ(StringSieve(u"aAbB", u"ab", true, services), u"ab");
}

std::u16string RandomText(std::mt19937& random, std::size_t length) {
    // Mostly printable, with line ends, controls, Latin-1, Greek, surrogates and U+FFFF mixed in.
    const char16_t pool[] = {u'a', u'Z', u' ', u'~',  u'\r',  u'\n',  u'\t',  0,     0x7F,
                             0x80, 0x81, 0xE9, 0x3A9, 0x20AC, 0xD83D, 0xDE00, 0xFFFF};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
    std::uniform_int_distribution<int> any(0, 0xFFFF);
    std::u16string text(length, u' ');
    for (char16_t& ch : text)
        ch = random() % 4 == 0 ? static_cast<char16_t>(any(random)) : pool[pick(random)];
    return text;
}

TEST(KeepFilters, FilteringInPiecesEqualsFilteringWhole) {
    FakeServices services;
    // The fixed seed makes every run draw the same texts.
    std::mt19937 random(20260831);
    for (int round = 0; round < 200; ++round) {
        // round % 2 and round % 3 together go through all four code page and option pairs every
        // six rounds.
        const CodePage& page = *CodePage::find(round % 2 ? 1253 : 1252);
        const KeepOption option =
            round % 3 ? KeepOption::PrintableASCII : KeepOption::PrintableASCIIExtended;
        const std::u16string text = RandomText(random, random() % 400);
        const std::u16string whole = KeepFilter(option, text, page, services);

        // Both ends are always cuts, so the pieces cover the whole text, and duplicate cuts give
        // empty pieces.
        std::vector<std::size_t> cuts = {0, text.size()};
        for (int k = random() % 6; k > 0; --k)
            cuts.push_back(text.empty() ? 0 : random() % text.size());
        // Sorting keeps each cuts[k + 1] - cuts[k] from going negative.
        std::sort(cuts.begin(), cuts.end());
        std::u16string joined;
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            // A cut may split a surrogate pair, and the joined result must still match, so each
            // half has to be judged on its own.
            joined +=
                KeepFilter(option, text.substr(cuts[k], cuts[k + 1] - cuts[k]), page, services);
        }
        ASSERT_EQ(joined, whole) << "round " << round;
    }
}

TEST(KeepFilters, LeaveTheCallersTextAlone) {
    FakeServices services;
    const std::u16string text = kSample;
    const std::u16string copy = text;
    // The result is discarded; the call only has to leave its argument equal to the earlier copy.
    KeepPrintableASCII(text, CodePage::windows1252(), services);
    EXPECT_EQ(text, copy);
}

}  // namespace
}  // namespace tessaline
