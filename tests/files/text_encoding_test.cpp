// Each file keeps its own encoding: the whole file decides, and the cleaned text is written back
// in the encoding it was read in.
#include "files/text_encoding.h"

#include <gtest/gtest.h>

#include "batch/clean_file.h"
#include "files/text_file.h"
#include "support/fake_services.h"
#include "support/temp_dir.h"

namespace tessaline {
namespace {

using testing::FakeServices;
using testing::TempDir;

struct FileCase {
    const char* name;
    int codePage;
    std::string bytes;
    FileEncoding encoding;  // what the file is found to be
    std::string keptByAscii;
    std::string keptByExtended;
};

std::vector<FileCase> Cases() {
    const std::string utf8Run(300000, 'x');    // longer than one look at the file
    const std::string asciiRun(1200000, 'y');  // longer than one read of the batch run
    const std::string mappingRun((1 << 20) - 1, 'z');
    const std::string twoReads((2 << 20) - 4, 'w');  // with four bytes more, two whole reads
    return {
        {"Windows-1252 with e-acute and euro", 1252, "caf\xE9 \x80 5\t!\r\n", kCodePageText,
         "caf  5!\r\n", "caf\xE9 \x80 5!\r\n"},
        {"UTF-8 with e-acute, euro and emoji", 1252, "caf\u00E9 \u20AC5 \U0001F600!\r\n", kUtf8Text,
         "caf 5 !\r\n", "caf\u00E9 \u20AC5 !\r\n"},
        {"UTF-8 with a byte-order mark",
         1252,
         "\xEF\xBB\xBFna\u00EFve \u6771\tx\n",
         {true, true},
         "\xEF\xBB\xBFnave x\n",
         "\xEF\xBB\xBFna\u00EFve x\n"},
        {"byte-order mark alone",
         1252,
         "\xEF\xBB\xBF",
         {true, true},
         "\xEF\xBB\xBF",
         "\xEF\xBB\xBF"},
        {"pure ASCII", 1252, "plain\tASCII\x7F\r\n", kCodePageText, "plainASCII\r\n",
         "plainASCII\r\n"},
        {"empty", 1252, "", kCodePageText, "", ""},
        {"Windows-1252 that is not UTF-8", 1252, "\xC3( \xE9t\xE9 \xC2\xA0", kCodePageText, "( t ",
         "\xC3( \xE9t\xE9 \xC2\xA0"},
        // Well-formed UTF-8 far into the file, then one stray byte: code page text throughout.
        {"UTF-8 until a stray byte at the end", 1252, "\u00E9" + utf8Run + "\x80", kCodePageText,
         utf8Run, "\xC3\xA9" + utf8Run + "\x80"},
        // Pure ASCII for more than one read of the batch run before the first character beyond
        // it, which is where the decision is taken.
        {"UTF-8 after a long ASCII start", 1252, asciiRun + "\u00E9\U0001F600\u2014.", kUtf8Text,
         asciiRun + ".", asciiRun + "\u00E9\u2014."},
        {"the same with a stray byte after two reads", 1252,
         asciiRun + "\u00E9" + asciiRun + "\x81", kCodePageText, asciiRun + asciiRun,
         asciiRun + "\xC3\xA9" + asciiRun + "\x81"},
        // Taken for UTF-8 at its first character, which the rest bears out over several reads.
        {"UTF-8 at once, over several reads", 1252, "\u00E9" + asciiRun + "\u20AC.", kUtf8Text,
         asciiRun + ".", "\u00E9" + asciiRun + "\u20AC."},
        // The same, but the last character is cut short by the end, which falls on the end of a
        // read: code page text throughout.
        {"UTF-8 cut short at the end of the last read", 1252, "\u00E9" + twoReads + "\xE2\x82",
         kCodePageText, twoReads, "\xC3\xA9" + twoReads + "\xE2\x82"},
        // A character cut by the end of the first mapping the whole-file look goes through.
        {"UTF-8 across the first mapping", 1252, mappingRun + "\u20AC\U0001F600", kUtf8Text,
         mappingRun, mappingRun + "\u20AC"},
        {"UTF-8 Greek under 1253", 1253, "\u03A9\u03BC\u03AD\u03B3\u03B1 \u00E9\r\n", kUtf8Text,
         " \r\n", "\u03A9\u03BC\u03AD\u03B3\u03B1 \r\n"},
        {"UTF-8 Greek under 1252", 1252, "\u03A9\u03BC\u03AD\u03B3\u03B1 \u00E9\r\n", kUtf8Text,
         " \r\n", " \u00E9\r\n"},
    };
}

// The batch run of the window and of tessaline-cli -o; with a write-behind, as tessaline-cli
// writes a new output where a processor is spare for it.
std::string CleanedByTheBatchRun(const TempDir& dir, const FileCase& c, KeepOption keep,
                                 EncodingRule rule, FileEncoding& found,
                                 WriteBehind* behind = nullptr) {
    FakeServices services;
    Guard guard(services, u"in test ");
    const RunSieves sieves(*CodePage::find(c.codePage), services, rule);
    dir.write("in.txt", c.bytes);
    if (behind) std::filesystem::remove(dir / "out.txt");
    const CleanOutcome outcome = CleanFile(
        guard, dir.text("in.txt"), dir.text("out.txt"), sieves, [keep] { return keep; }, {},
        nullptr, behind != nullptr, behind);
    if (behind) {
        EXPECT_FALSE(outcome.written);
        if (!outcome.writtenBehind) {
            ADD_FAILURE() << "not written behind";
            return {};
        }
        behind->waitFor(outcome.writtenBehind->ticket);
        EXPECT_FALSE(outcome.writtenBehind->failure);
    } else {
        EXPECT_TRUE(outcome.written);
    }
    EXPECT_TRUE(services.messages.empty());
    found = outcome.encoding;
    return TempDir::read(dir / "out.txt");
}

// "Load Text From Text File", the filter, and the text written back in the file's encoding.
std::string CleanedAsText(const TempDir& dir, const FileCase& c, KeepOption keep) {
    FakeServices services;
    const CodePage& page = *CodePage::find(c.codePage);
    dir.write("in.txt", c.bytes);
    FileEncoding encoding;
    std::u16string text;
    for (const auto& chunk : ReadTextFile(dir.text("in.txt"), page, EncodingRule::Auto, &encoding))
        text += chunk;
    WriteTextFile(KeepFilter(keep, text, page, services), dir.text("out.txt"), 1, page, encoding);
    return TempDir::read(dir / "out.txt");
}

TEST(FileEncoding, EachFileIsCleanedAndWrittenBackInItsOwnEncoding) {
    TempDir dir;
    const std::unique_ptr<WriteBehind> behind = NewWriteBehindForCleaning();
    for (const FileCase& c : Cases()) {
        for (const KeepOption keep :
             {KeepOption::PrintableASCII, KeepOption::PrintableASCIIExtended}) {
            const std::string& expected =
                keep == KeepOption::PrintableASCII ? c.keptByAscii : c.keptByExtended;
            const std::string label =
                std::string(c.name) +
                (keep == KeepOption::PrintableASCII ? ", ascii" : ", extended");
            FileEncoding found;
            EXPECT_EQ(CleanedByTheBatchRun(dir, c, keep, EncodingRule::Auto, found), expected)
                << label;
            EXPECT_EQ(found, c.encoding) << label;
            EXPECT_EQ(CleanedByTheBatchRun(dir, c, keep, EncodingRule::Auto, found, behind.get()),
                      expected)
                << label << ", written behind";
            EXPECT_EQ(found, c.encoding) << label << ", written behind";
            EXPECT_EQ(CleanedAsText(dir, c, keep), expected) << label;
        }
    }
}

TEST(FileEncoding, TheCodePageSwitchReadsEveryFileAsCodePageText) {
    // Every byte of a UTF-8 file is then a character of its own: under Windows-1252 the extended
    // option keeps every byte of these, the emoji's four and the byte-order mark's three too.
    TempDir dir;
    const std::string bytes = "\xEF\xBB\xBF\u00E9\U0001F600\u6771";
    const FileCase utf8{"UTF-8", 1252, bytes, kCodePageText, "", bytes};
    FileEncoding found;
    EXPECT_EQ(CleanedByTheBatchRun(dir, utf8, KeepOption::PrintableASCIIExtended,
                                   EncodingRule::CodePage, found),
              utf8.keptByExtended);
    EXPECT_EQ(found, kCodePageText);
    EXPECT_EQ(
        CleanedByTheBatchRun(dir, utf8, KeepOption::PrintableASCII, EncodingRule::CodePage, found),
        "");
}

TEST(FileEncoding, ForcedUtf8DropsEachMalformedByteAndKeepsTheMark) {
    TempDir dir;
    const FileCase mixed{"mixed", 1252, "\xEF\xBB\xBF\xE9t\u00E9\xF0\x9F", kUtf8Text, "", ""};
    FileEncoding found;
    EXPECT_EQ(CleanedByTheBatchRun(dir, mixed, KeepOption::PrintableASCIIExtended,
                                   EncodingRule::Utf8, found),
              "\xEF\xBB\xBFt\u00E9");
    EXPECT_EQ(found, (FileEncoding{true, true}));
}

TEST(FileEncoding, ALoadedUtf8FileGivesItsCharactersInWholeChunks) {
    // A character beyond the Basic Multilingual Plane is two characters of the text; a chunk
    // may end between them, and the chunks joined give the whole text.
    TempDir dir;
    std::string bytes(65535, 'a');
    bytes += "\U0001F600\u00E9";
    dir.write("big.txt", bytes);
    FileEncoding encoding;
    const ChunkList chunks =
        ReadTextFile(dir.text("big.txt"), CodePage::windows1252(), EncodingRule::Auto, &encoding);
    EXPECT_EQ(encoding, kUtf8Text);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], std::u16string(65535, u'a') + u"\xD83D");
    EXPECT_EQ(chunks[1], u"\xDE00\u00E9");
}

TEST(EncodingPolicy, TheSwitchAndTheLocaleDecide) {
    EXPECT_TRUE(LocaleIsUtf8(nullptr, nullptr, "en_US.UTF-8"));
    EXPECT_TRUE(LocaleIsUtf8("C.utf8", "el_GR.ISO-8859-7", nullptr));
    EXPECT_TRUE(LocaleIsUtf8("", "sr_RS.UTF-8@latin", "C"));
    EXPECT_FALSE(LocaleIsUtf8("C", nullptr, "en_US.UTF-8"));
    EXPECT_FALSE(LocaleIsUtf8(nullptr, nullptr, nullptr));
    EXPECT_FALSE(LocaleIsUtf8(nullptr, "de_DE.ISO-8859-15", nullptr));

    const EncodingChoice onUtf8 = ChooseEncoding(nullptr, nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(onUtf8.policy.files, EncodingRule::Auto);
    EXPECT_EQ(onUtf8.policy.unfiledText(), kUtf8Text);
    EXPECT_EQ(ChooseEncoding(nullptr, nullptr, nullptr, "C").policy.unfiledText(), kCodePageText);
    const EncodingChoice codePage = ChooseEncoding("codepage", nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(codePage.policy.files, EncodingRule::CodePage);
    EXPECT_EQ(codePage.policy.unfiledText(), kCodePageText);
    EXPECT_EQ(ChooseEncoding("UTF-8", nullptr, nullptr, "C").policy.unfiledText(), kUtf8Text);
    const EncodingChoice bad = ChooseEncoding("latin1", nullptr, nullptr, "C");
    EXPECT_EQ(bad.policy.files, EncodingRule::Auto);
    EXPECT_NE(bad.warning.find("TESSALINE_ENCODING=latin1"), std::string::npos);
}

}  // namespace
}  // namespace tessaline
