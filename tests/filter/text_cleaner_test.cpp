/*
 * Tests TextCleaner, which turns UTF-8 or code page bytes into kept output and can transliterate,
 * and CheckScanner, which reports each character the cleaner would drop with its line and column.
 * The Clean helper feeds the same pieces to both objects, then finishes both. It collects the
 * output, the findings as line:column:code strings and the counts of removed characters. With
 * these the tests show that cutting the input anywhere changes nothing and that findings match
 * removals.
 */
#include "filter/text_cleaner.h"

#include <gtest/gtest.h>

#include <vector>

#include "filter/codepage.h"
#include "support/fake_services.h"

namespace tessaline {
namespace {

struct Outcome {
    std::string out;
    std::vector<std::string> findings;  // "line:column:code"
    // Removed counts are keyed by code point, and the ordered map makes the comparison independent
    // of the order of removal.
    std::map<char32_t, std::uint64_t> removed;
};

// Feeds the text cut at the given points, to both the cleaner and the check.
Outcome Clean(const CleanerSettings& settings, std::string_view text,
              std::vector<std::size_t> cuts) {
    testing::FakeServices services;
    const CodePage& codePage = CodePage::windows1252();
    TextCleaner cleaner(settings, codePage, services);
    CheckScanner check(settings, codePage);
    Outcome run;
    // Each finding becomes one string, so whole runs and cut runs compare as plain vectors.
    const auto found = [&](const Finding& f) {
        run.findings.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + ":" +
                               LabelOf(f.character).code);
    };
    // Appending the text's size makes the last piece reach the end. Cuts must be ascending and no
    // larger than the size for the substr lengths to be right.
    cuts.push_back(text.size());
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        cleaner.feed(text.substr(at, cut - at), run.out);
        check.feed(text.substr(at, cut - at), found);
        at = cut;
    }
    // finish lets both objects deal with whatever is still held at the end, such as a sequence cut
    // short by the end of the text.
    cleaner.finish(run.out);
    check.finish(found);
    // Counts are read after finish, so anything handled at the end is included.
    for (const auto& [character, count] : cleaner.takeRemoved().counts)
        run.removed[character] = count;
    return run;
}

// Any cut of the input, even inside a character, gives what the whole gives.
TEST(TextCleaner, PiecesGiveWhatTheWholeGives) {
    const struct {
        TextEncoding encoding;
        bool transliterate;
        std::string text;
    } cases[] = {
        {TextEncoding::Utf8, false, "a\u00E9\n\U0001F600b\xFF\xE2\x82 c\u2014\r\n"},
        {TextEncoding::Utf8, true, "Stra\u00DFe \u00C6sir e\u0301 \u03A9\n\xC3 \u201Cx\u201D"},
        {TextEncoding::CodePage, true, "caf\xE9 \x93q\x94\n\x97\xDF\t"},
        {TextEncoding::CodePage, false, "caf\xE9 \x93q\x94\n\x97\xDF\t"},
    };
    for (const auto& c : cases) {
        for (const KeepOption keep :
             {KeepOption::PrintableASCII, KeepOption::PrintableASCIIExtended}) {
            CleanerSettings settings;
            settings.keep = keep;
            settings.encoding = c.encoding;
            settings.transliterate = c.transliterate;
            settings.countRemoved = true;
            // The run with no cuts is the reference for every cut run.
            const Outcome whole = Clean(settings, c.text, {});
            for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
                // The second cut steps by 3 from the first, which covers many pairs without trying
                // all of them. Equal cuts give an empty piece.
                for (std::size_t second = cut; second <= c.text.size(); second += 3) {
                    const Outcome pieces = Clean(settings, c.text, {cut, second});
                    EXPECT_EQ(pieces.out, whole.out) << c.text << " cut at " << cut;
                    EXPECT_EQ(pieces.findings, whole.findings) << c.text << " cut at " << cut;
                    EXPECT_EQ(pieces.removed, whole.removed) << c.text << " cut at " << cut;
                }
            }
        }
    }
}

// What the check finds is exactly what the cleaner removes (or, transliterating, what it
// cannot spell in kept characters).
TEST(TextCleaner, TheCheckFindsWhatCleaningRemoves) {
    CleanerSettings settings;
    settings.encoding = TextEncoding::Utf8;
    settings.countRemoved = true;
    const Outcome plain = Clean(settings, "x\u00E9\u00E9\t\n\xFF\U0001F600", {});
    // Both é, the tab, the byte 0xFF and the emoji are removed, leaving x and the newline.
    EXPECT_EQ(plain.out, "x\n");
    EXPECT_EQ(plain.findings, (std::vector<std::string>{"1:2:U+00E9", "1:3:U+00E9", "1:4:U+0009",
                                                        "2:1:0xFF", "2:2:U+1F600"}));
    EXPECT_EQ(plain.removed,
              (std::map<char32_t, std::uint64_t>{{0x09, 1}, {0xE9, 2}, {0x1F600, 1}, {0xDCFF, 1}}));

    settings.transliterate = true;
    const Outcome spelled = Clean(settings, "\u00E9\u03A9\u00DF", {});
    // é becomes e and ß becomes ss, while Ω has no spelling in kept characters and is dropped,
    // giving "ess".
    EXPECT_EQ(spelled.out, "ess");
    // Words without a character beyond ASCII pass untouched, the last one too.
    EXPECT_EQ(Clean(settings, "to \u00C6sir and back", {}).out, "to AEsir and back");
    EXPECT_EQ(Clean(settings, "plain", {}).out, "plain");
    // A word that comes out three times as long (each ligature spelt as three letters).
    std::string ligatures, spelledOut;
    // Forty ligatures make one word whose spelt-out form is 120 letters.
    for (int k = 0; k < 40; ++k) {
        ligatures += "\uFB03";
        spelledOut += "ffi";
    }
    EXPECT_EQ(Clean(settings, ligatures, {}).out, spelledOut);
    // Only omega is found and removed; the characters that were spelt out are not findings.
    EXPECT_EQ(spelled.findings, (std::vector<std::string>{"1:2:U+03A9"}));
    EXPECT_EQ(spelled.removed, (std::map<char32_t, std::uint64_t>{{0x3A9, 1}}));
}

}  // namespace
}  // namespace tessaline
