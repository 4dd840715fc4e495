/*
 * Tests the shell helpers against fakes and temporary folders: splitting and tidying paths by path
 * style, looking up the desktop folder, exact list lookup, scrambling stored text under a code
 * page, adding sample files listed in a stored setting, retrying the clipboard, and choosing the
 * application folder. Helpers that add paths write into a `PathList`, here backed by `VectorList`
 * so results can be read back. Platform effects such as messages, answers, opened folders, event
 * passes and clipboard attempts are recorded by `FakeServices` and checked afterwards.
 */
#include "shell/helpers.h"

#include <gtest/gtest.h>

#include "shell/failure.h"
#include "shell/paths.h"
#include "support/fake_services.h"
#include "support/temp_dir.h"

namespace tessaline {
namespace {

using testing::FakeServices;
using testing::TempDir;

// Backs `PathList` with a plain vector, so a test can preset items and read back what a helper
// added; `item` uses `at`, so an index past the end throws `std::out_of_range`.
struct VectorList : PathList {
    std::size_t count() const override { return items.size(); }
    std::u16string item(std::size_t index) const override { return items.at(index); }
    void add(const std::u16string& path) override { items.push_back(path); }
    std::vector<std::u16string> items;
};

// Runs of separators written as counts: R(2) is two of them.
std::u16string R(int count, char16_t separator = u'\\') {
    return std::u16string(count, separator);
}

// A trailing separator gives an empty name, and under the default style a backslash is not a
// separator, so "a\\b.txt" comes back whole.
TEST(Paths, FileNameOfPath) {
    EXPECT_EQ(FileNameOfPath(u"C:\\a\\b.txt", PathStyle::Windows), u"b.txt");
    EXPECT_EQ(FileNameOfPath(u"b.txt", PathStyle::Windows), u"b.txt");
    EXPECT_EQ(FileNameOfPath(u"C:\\a\\", PathStyle::Windows), u"");
    EXPECT_EQ(FileNameOfPath(u"/home/a/b.txt"), u"b.txt");
    EXPECT_EQ(FileNameOfPath(u"/home/a/"), u"");
    EXPECT_EQ(FileNameOfPath(u"a\\b.txt"), u"a\\b.txt");
}

// Inner runs shrink rather than always becoming one: under Windows four backslashes become two and
// two become one, while a leading run comes out as two; natively "////" becomes "//", a leading
// "///" becomes "/", and an inner "///" becomes "//".
TEST(Paths, CollapseBackslashes) {
    struct Case {
        std::u16string path, windows, native;
    } cases[] = {
        {u"C:" + R(2) + u"a" + R(4) + u"b.txt", u"C:" + R(1) + u"a" + R(2) + u"b.txt", u""},
        {u"C:" + R(3) + u"a", u"C:" + R(2) + u"a", u""},
        {R(2) + u"server" + R(1) + u"share" + R(2) + u"x.txt",
         R(2) + u"server" + R(1) + u"share" + R(1) + u"x.txt", u""},
        {R(4) + u"server" + R(1) + u"x", R(2) + u"server" + R(1) + u"x", u""},
        {R(1) + u"x", R(2) + u"x", u""},
        {u"", u"", u""},
        {u"/home//me////a", u"", u"/home/me//a"},
        {u"///home/me", u"", u"/home/me"},
        {u"/home/me/", u"", u"/home/me/"},
        {u"rel///x", u"", u"rel//x"},
    };
    // An empty expectation means the case is not checked for that style, except for the empty
    // path, which must stay empty under both styles.
    for (const Case& c : cases) {
        if (!c.windows.empty() || c.path.empty()) {
            EXPECT_EQ(CollapseBackslashes(c.path, PathStyle::Windows), c.windows);
        }
        if (!c.native.empty() || c.path.empty()) {
            EXPECT_EQ(CollapseBackslashes(c.path, PathStyle::Native), c.native);
        }
    }
}

TEST(SpecialFolder, GivesTheDesktopWithATrailingSeparator) {
    FakeServices services;
    const std::u16string buffer = SpecialFolderPath(kDesktopFolder, services);
    // The path comes back in a fixed buffer of 512 characters: the 18-character path and a NUL
    // fill the first 19, and the last character is a space; `SpecialFolderDir` gives just the path
    // with a separator added.
    ASSERT_EQ(buffer.size(), 512u);
    EXPECT_EQ(buffer.substr(0, 19), std::u16string(u"/home/user/Desktop\0", 19));
    EXPECT_EQ(buffer.back(), u' ');
    EXPECT_EQ(SpecialFolderDir(services), u"/home/user/Desktop/");

    // With no desktop folder, the buffer form is empty and the directory form throws `Failure`
    // with `kInvalidProcedureCall`.
    services.desktop.clear();
    EXPECT_EQ(SpecialFolderPath(kDesktopFolder, services), u"");
    try {
        SpecialFolderDir(services);
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), kInvalidProcedureCall);
    }
}

// The comparison is exact: a different letter case is no match, and an empty list has no item, not
// even the empty one.
TEST(ListHasItem, ComparesExactly) {
    VectorList list;
    EXPECT_FALSE(ListHasItem(list, u""));
    list.items = {u"/a/A.TXT", u"/b.txt"};
    EXPECT_FALSE(ListHasItem(list, u"/a/a.txt"));
    EXPECT_TRUE(ListHasItem(list, u"/b.txt"));
}

// For both code pages, scrambling changes the text and unscrambling restores it, including the
// character that page decodes from byte 0xE9.
TEST(Scrambling, RoundTripsAndWrapsAt255) {
    for (int number : {1252, 1253}) {
        const CodePage& page = *CodePage::find(number);
        const std::u16string plain = u"/usr/share/tessaline/Samples/caf" +
                                     std::u16string(1, page.decode(0xE9)) +
                                     u" notes.txt|/x/y z.txt";
        const std::u16string stored = Scramble(plain, page);
        EXPECT_NE(stored, plain);
        EXPECT_EQ(Unscramble(stored, page), plain) << number;
    }
    const CodePage& page = CodePage::windows1252();
    // A stored character whose code equals its key character's gives the character of code 255.
    EXPECT_EQ(Unscramble(u"qu", page), u"\u00FF\u00FF");
    EXPECT_EQ(Scramble(u"\u00FF", page), u"q");
    // Unscrambling with services lets pending events run once for each character: six characters
    // give six passes.
    FakeServices services;
    Unscramble(u"abcdef", page, &services);
    EXPECT_EQ(services.pendingEventPasses, 6);
}

// The stored setting lists paths separated by '|', with a missing file and an empty entry among
// them; only existing files are added, in order, and the second call adds neither again.
TEST(AddSampleFiles, AddsExistingUnlistedFilesOnceAndAsks) {
    TempDir dir;
    const CodePage& page = CodePage::windows1252();
    dir.write("one.txt", "1");
    dir.write("two.txt", "2");
    const SettingsStore settings(dir / "Brindlecote.ini");
    settings.write(keys::kSnapshot, Scramble(dir.text("one.txt") + u"|" + dir.text("missing.txt") +
                                                 u"||" + dir.text("two.txt"),
                                             page));
    FakeServices services;
    // Answers are used in order, so only the second call's question opens the folder.
    services.answers = {MessageAnswer::No, MessageAnswer::Yes};
    VectorList list;
    AddSampleFiles(list, settings, page, services, u"/opt/tessaline", u"Tessaline");
    AddSampleFiles(list, settings, page, services, u"/opt/tessaline", u"Tessaline");

    EXPECT_EQ(list.items, (std::vector<std::u16string>{dir.text("one.txt"), dir.text("two.txt")}));
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].text, kOpenSampleFolderQuestion);
    EXPECT_EQ(services.messages[0].title, u"Tessaline");
    EXPECT_EQ(services.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(services.messages[0].icon, MessageIcon::None);
    // The folder opened is the given application folder with "/Samples/" appended.
    EXPECT_EQ(services.openedFolders, std::vector<std::u16string>{u"/opt/tessaline/Samples/"});
}

// Without the stored setting, no path is added, but the question is still asked once; with no
// answer preset, no folder is opened.
TEST(AddSampleFiles, WithoutTheSettingAddsNothingButStillAsks) {
    TempDir dir;
    const SettingsStore settings(dir / "Brindlecote.ini");
    FakeServices services;
    VectorList list;
    AddSampleFiles(list, settings, CodePage::windows1252(), services, u"/opt/t", u"Tessaline");
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(services.messages.size(), 1u);
    EXPECT_TRUE(services.openedFolders.empty());
}

// With 999 failures, the text is set on the 1000th attempt. With 5000 failures, all 1000 attempts
// of each call fail: the count reaches 2000, false is returned, and the old text stays. Clearing
// likewise stops after 1000 failed attempts.
TEST(Clipboard, RetriesUpTo1000Attempts) {
    FakeServices services;
    services.clipboardFailures = 999;
    EXPECT_TRUE(SetClipboardText(services, u"text"));
    EXPECT_EQ(services.setAttempts, 1000);
    EXPECT_EQ(services.clipboard, u"text");

    services.clipboardFailures = 5000;
    EXPECT_FALSE(SetClipboardText(services, u"lost"));
    EXPECT_EQ(services.setAttempts, 2000);
    ClearClipboard(services);
    EXPECT_EQ(services.clearAttempts, 1000);
    EXPECT_EQ(services.clipboard, u"text");
    services.clipboardFailures = 0;
    ClearClipboard(services);
    EXPECT_EQ(services.clipboard, u"");
}

}  // namespace
}  // namespace tessaline

#include "shell/app_folder.h"

namespace tessaline {
namespace {

// A Samples folder beside the program wins; a bin folder whose sibling share/tessaline exists
// gives that folder; a bin folder with neither falls back to itself.
TEST(ApplicationFolder, IsBesideTheProgramOrInShareWhenInstalled) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "build/bin/Samples");
    std::filesystem::create_directories(dir / "usr/bin");
    std::filesystem::create_directories(dir / "usr/share/tessaline/Samples");
    std::filesystem::create_directories(dir / "bare/bin");
    EXPECT_EQ(ApplicationFolderFor(dir.text("build/bin")), dir.text("build/bin"));
    EXPECT_EQ(ApplicationFolderFor(dir.text("usr/bin")), dir.text("usr/share/tessaline"));
    EXPECT_EQ(ApplicationFolderFor(dir.text("bare/bin")), dir.text("bare/bin"));
}

}  // namespace
}  // namespace tessaline
