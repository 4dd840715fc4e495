/*
 * Tests walk folders, list and match file names, synthesize Windows attributes and collect files
 * from a real temporary tree. The FolderWalk fixture puts a start path with a trailing "/" into a
 * list and lets GetSubDirectories2016 append subfolders to it. It then strips the tree's prefix so
 * expectations read as relative paths. FakeServices records pending-event passes, the ending flag
 * and error messages. An injected attribute reader lets tests fake system folders or make a folder
 * fail. The other tests call the listing, matching and collecting functions directly on files they
 * create.
 */
#include "files/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "files/native_path.h"
#include "shell/error_report.h"
#include "support/as_nobody.h"
#include "support/fake_services.h"
#include "support/temp_dir.h"

namespace tessaline {
namespace {

using testing::FakeServices;
using testing::TempDir;
namespace fs = std::filesystem;

const CodePage& cp1252 = CodePage::windows1252();

class FolderWalk : public ::testing::Test {
protected:
    void folders(std::initializer_list<const char*> paths) {
        for (const char* path : paths)
            fs::create_directories(dir / path);
    }
    // The walk of one folder of the temporary tree, as paths relative to the tree.
    std::vector<std::string> walk(const std::string& start, bool recurse = true,
                                  const AttributeReader& attributes = FileAttributesOf) {
        // The walk works in place on the list. The start folder stays first and each subfolder
        // found is appended after it, also ending in "/".
        std::vector<std::u16string> list = {dir.text(start) + u"/"};
        GetSubDirectories2016(list, recurse, services, attributes);
        return Relative(list);
    }
    // The tree's path plus "/" is cut off the front of each entry, so every entry is expected to
    // lie under the tree. For a shorter string, substr throws std::out_of_range.
    std::vector<std::string> Relative(const std::vector<std::u16string>& paths) const {
        std::vector<std::string> relative;
        const std::string base = dir.path().string() + "/";
        for (const auto& path : paths)
            relative.push_back(Utf8FromUtf16(path).substr(base.size()));
        return relative;
    }

    TempDir dir;
    FakeServices services;
};

// The walk goes level by level: all of F's children, then their children in the order of their
// parents, then deeper. Within a level, names sort with case ignored, so ".hidden" < "a" < "b" <
// "B2", and hidden folders are walked too.
TEST_F(FolderWalk, GoesLevelByLevelInNameOrder) {
    folders({"F/b/y", "F/a/x", "F/a/x/deep", "F/B2", "F/.hidden/inside"});
    EXPECT_EQ(walk("F"),
              (std::vector<std::string>{"F/", "F/.hidden/", "F/a/", "F/b/", "F/B2/",
                                        "F/.hidden/inside/", "F/a/x/", "F/b/y/", "F/a/x/deep/"}));
    // Without recursion, only the first level follows the start folder.
    EXPECT_EQ(walk("F", false),
              (std::vector<std::string>{"F/", "F/.hidden/", "F/a/", "F/b/", "F/B2/"}));
    folders({"empty"});
    // An empty folder yields itself alone.
    EXPECT_EQ(walk("empty"), (std::vector<std::string>{"empty/"}));
    // Pending events once per folder examined and once per subfolder found.
    EXPECT_GT(services.pendingEventPasses, 10);
}

// The hook sets ending during the first pending-event pass. The walk then stops before adding any
// subfolder, so "F/" stays alone after exactly one pass.
TEST_F(FolderWalk, StopsAtTheNextPendingEventPointOnceTheProgramIsEnding) {
    folders({"F/a/x", "F/b/y"});
    services.onPendingEvents = [&] { services.ending = true; };
    EXPECT_EQ(walk("F"), std::vector<std::string>{"F/"});
    EXPECT_EQ(services.pendingEventPasses, 1);
}

TEST_F(FolderWalk, WalksEveryNameAndLeavesOutOnlyHiddenSystemFolders) {
    // Names the code page cannot hold, "?" and control characters are names like any other.
    folders({"F/d\u00E9j\u00E0/in", "F/\u4E2D\u6587/below", "F/tab\there", "F/what?", "F/sys/below",
             "F/ok"});
    const auto standIn = [&](std::u16string_view path) {
        // This file system has no system attribute: a stand-in folder reports 22.
        return path.find(u"/sys") != std::u16string_view::npos ? 22 : FileAttributesOf(path);
    };
    EXPECT_EQ(walk("F", true, standIn),
              (std::vector<std::string>{"F/", "F/d\u00E9j\u00E0/", "F/ok/", "F/tab\there/",
                                        "F/what?/", "F/\u4E2D\u6587/", "F/d\u00E9j\u00E0/in/",
                                        "F/\u4E2D\u6587/below/"}));
    EXPECT_TRUE(services.messages.empty());
}

// A is walked and keeps its child. B's attribute read throws permission denied and C's throws path
// not found. Both are then removed from the list without a message.
TEST_F(FolderWalk, AFolderThatCannotBeListedLeavesTheListSilently) {
    folders({"A/a1", "B/b1", "C/c1"});
    // The first folder arms the skip handler; later failures of 70 or 76 remove their folder.
    const auto denying = [&](std::u16string_view path) {
        if (path == dir.text("B") + u"/") throw Failure(kPermissionDenied);
        if (path == dir.text("C") + u"/") throw Failure(kPathNotFound);
        return FileAttributesOf(path);
    };
    std::vector<std::u16string> list = {dir.text("A") + u"/", dir.text("B") + u"/",
                                        dir.text("C") + u"/"};
    GetSubDirectories2016(list, true, services, denying);
    EXPECT_EQ(Relative(list), (std::vector<std::string>{"A/", "A/a1/"}));
    EXPECT_TRUE(services.messages.empty());

    // Before the handler is armed a failure gets the error report, and the failed test counts
    // as passed.
    list = {dir.text("B") + u"/"};
    // With B first, its failure comes before the skip handler is armed. It yields one error
    // report, B stays in the list, and its child b1 is still walked.
    GetSubDirectories2016(list, true, services, denying);
    // The message must be the report built from the failure text, the location string and the
    // number shown.
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(
        services.messages[0].text,
        ErrorReportMessage(u"Permission denied",
                           u"in MorvatTitle2021/08/31.AddFolder.GetSubDirectories2016 ", 116));
    EXPECT_EQ(Relative(list), (std::vector<std::string>{"B/", "B/b1/"}));
}

// The tree is built for another user, because mode-0 folders do not stop the superuser. locked1
// and locked2 cannot be listed and are dropped quietly, while first, open and their children are
// walked.
TEST_F(FolderWalk, UnreadableFoldersAreDroppedAndTheirSiblingsWalked) {
    testing::AsNobody nobody([](const fs::path& root) {
        for (const char* path : {"F/first/x", "F/locked1/y", "F/locked2/z", "F/open/w"})
            fs::create_directories(root / path);
        ::chmod((root / "F/locked1").c_str(), 0);
        ::chmod((root / "F/locked2").c_str(), 0);
    });
    // When the other user cannot be used here, the test ends without checking anything.
    if (!nobody.runsHere()) return;
    // Paths are compared relative to the other user's folder, so that prefix including its "/" is
    // erased from every entry.
    const std::u16string base = PathFromNative(nobody.folder().string()) + u"/";
    std::vector<std::u16string> list = {base + u"F/"};
    GetSubDirectories2016(list, true, services, FileAttributesOf);
    for (std::u16string& path : list)
        path.erase(0, base.size());
    EXPECT_EQ(list, (std::vector<std::u16string>{u"F/", u"F/first/", u"F/open/", u"F/first/x/",
                                                 u"F/open/w/"}));
    EXPECT_TRUE(services.messages.empty());
    ::chmod((nobody.folder() / "F/locked1").c_str(), 0700);
    ::chmod((nobody.folder() / "F/locked2").c_str(), 0700);
}

// The loop links, one back to a parent and one two levels up, and the link to an already-walked
// folder are not followed. Only the real folders remain.
TEST_F(FolderWalk, ALinkBackUpTheTreeIsNotWalkedAgain) {
    folders({"F/a/b"});
    fs::create_directory_symlink("..", dir / "F/a/loop");
    fs::create_directory_symlink("../..", dir / "F/a/b/up");
    fs::create_directory_symlink(dir / "F/a", dir / "F/again");
    EXPECT_EQ(walk("F"), (std::vector<std::string>{"F/", "F/a/", "F/a/b/"}));
}

// A name is unsafe when it holds "?", a control character, a character the code page lacks, or one
// whose code page value lies from 127 to 159. An empty name is not unsafe. Ω fails in 1252 but
// passes in 1253.
TEST(HasUnsafeNameCharacters, JudgesByTheCodePage) {
    EXPECT_TRUE(HasUnsafeNameCharacters(u"a?b", cp1252));
    EXPECT_TRUE(HasUnsafeNameCharacters(u"a\tb", cp1252));
    EXPECT_TRUE(HasUnsafeNameCharacters(u"\u4E2D", cp1252));
    EXPECT_TRUE(HasUnsafeNameCharacters(u"x\u0081", cp1252));
    EXPECT_FALSE(HasUnsafeNameCharacters(u"readme.txt", cp1252));
    EXPECT_FALSE(HasUnsafeNameCharacters(u"d\u00E9j\u00E0", cp1252));
    EXPECT_TRUE(HasUnsafeNameCharacters(u"\u20AC", cp1252));  // its code, 128, is in 127 to 159
    EXPECT_FALSE(HasUnsafeNameCharacters(u"", cp1252));
    EXPECT_TRUE(HasUnsafeNameCharacters(u"\u03A9", cp1252));
    EXPECT_FALSE(HasUnsafeNameCharacters(u"\u03A9", *CodePage::find(1253)));
}

// Matching ignores case, accented letters included. "?" stands for exactly one character. "*.*"
// also matches a name without a dot, "*." matches only names without an extension, and ".txt"
// matches "*.txt".
TEST(MatchesPattern, MatchesAsWindowsDoes) {
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool matches;
    } cases[] = {
        {u"a.txt", u"*.txt", true},
        {u"A.TXT", u"*.txt", true},
        {u"a.txt.bak", u"*.txt", false},
        {u"README", u"*.*", true},
        {u"a.b", u"*", true},
        {u"a.txt", u"?.txt", true},
        {u"ab.txt", u"?.txt", false},
        {u".txt", u"*.txt", true},
        {u"notes", u"*.", true},
        {u"notes.md", u"*.", false},
        {u"x..txt", u"*..txt", true},
        {u"\u00C9T\u00C9.TXT", u"\u00E9t\u00E9.*", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
            << Utf8FromUtf16(c.name) << " " << Utf8FromUtf16(c.pattern);
    }
}

// Of the eleven entries, only regular files and a link to one are listed. The folder, the dangling
// link, the pipe, the device and the link to /dev/zero are not. Hidden names are included and
// order ignores case.
TEST(ListFilesInFolder, ListsMatchingFilesThatOpen) {
    TempDir dir;
    dir.write("a.txt", "");
    dir.write("B.TXT", "");
    dir.write(".hidden.txt", "");
    dir.write("c.md", "");
    dir.write("\u03A9.txt", "");
    fs::create_directories(dir / "folder.txt");
    fs::create_symlink("a.txt", dir / "link.txt");
    fs::create_symlink("missing", dir / "dangling.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
    // Making a character device needs privilege, so this test asserts it is running with that
    // privilege.
    ASSERT_EQ(::mknod((dir / "null.txt").c_str(), S_IFCHR | 0644, ::makedev(1, 3)), 0);
    fs::create_symlink("/dev/zero", dir / "zero.txt");
    // Regular files and links to them only, in name order with letter case ignored, whatever
    // the code page holds.
    EXPECT_EQ(ListFilesInFolder(dir.text(), u"*.txt"),
              (std::vector<std::u16string>{u".hidden.txt", u"a.txt", u"B.TXT", u"link.txt",
                                           u"\u03A9.txt"}));
    // With "*.*" and a trailing slash on the folder, c.md joins the five .txt files, giving 6.
    EXPECT_EQ(ListFilesInFolder(dir.text() + u"/", u"*.*").size(), 6u);
    EXPECT_TRUE(ListFilesInFolder(dir.text(), u"*.doc").empty());
    // A folder that does not exist throws Failure rather than returning an empty list.
    EXPECT_THROW(ListFilesInFolder(dir.text("nowhere"), u"*.*"), Failure);
}

TEST(ListFilesInFolder, Lists250Files) {
    TempDir dir;
    for (int k = 0; k < 250; ++k)
        dir.write(std::to_string(k) + "f.txt", "");
    // The count of 250 shows that a large folder is listed in full.
    EXPECT_EQ(ListFilesInFolder(dir.text(), u"*.txt").size(), 250u);
}

// The values are sums of Windows attribute bits: 32 archive, +2 hidden for a leading dot, +1
// read-only when the file has no write permission, and 16 for a folder, with or without a trailing
// "/". A hidden link to a folder gives 1042 = 1024 + 16 + 2. A missing path throws.
TEST(FileAttributesOf, SynthesizesWindowsAttributes) {
    TempDir dir;
    dir.write("plain.txt", "");
    ::chmod(dir.write(".hidden-ro.txt", "").c_str(), 0444);
    dir.write(".hidden.txt", "");
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / ".hidden-folder");
    fs::create_directory_symlink(dir / "folder", dir / ".hidden-link");
    EXPECT_EQ(FileAttributesOf(dir.text("plain.txt")), 32);
    EXPECT_EQ(FileAttributesOf(dir.text(".hidden.txt")), 34);
    EXPECT_EQ(FileAttributesOf(dir.text(".hidden-ro.txt")), 35);
    EXPECT_EQ(FileAttributesOf(dir.text("folder")), 16);
    EXPECT_EQ(FileAttributesOf(dir.text("folder") + u"/"), 16);
    EXPECT_EQ(FileAttributesOf(dir.text(".hidden-folder")), 18);
    EXPECT_EQ(FileAttributesOf(dir.text(".hidden-link")), 1042);
    EXPECT_THROW(FileAttributesOf(dir.text("missing")), Failure);
}

TEST(CollectFolderFiles, AddsWhatADroppedFolderAdds) {
    TempDir dir;
    dir.write("F/one.txt", "");
    dir.write("F/~lock.txt", "");
    dir.write("F/.hidden.txt", "");                       // hidden and archive: 34, left out
    ::chmod(dir.write("F/.kept.txt", "").c_str(), 0444);  // hidden, archive, read-only: 35
    dir.write("F/sub/two.md", "");
    dir.write("F/sub/~three.txt", "");
    dir.write("F/sub/deeper/four.txt", "");
    FakeServices services;
    Guard guard(services, u"in test ");
    // Names starting with "~" are left out. .hidden.txt (34) is left out, while .kept.txt (35) is
    // kept. F's own files come before those of sub and then deeper. Only the first two entries are
    // sorted before comparing, because the test does not fix their order.
    auto files = CollectFolderFiles(dir.text("F"), u"*.*", guard, 100);
    const std::u16string base = dir.text("F");
    std::sort(files.begin(), files.begin() + 2);
    EXPECT_EQ(files,
              (std::vector<std::u16string>{base + u"/.kept.txt", base + u"/one.txt",
                                           base + u"/sub/two.md", base + u"/sub/deeper/four.txt"}));
    // With "*.txt" and a trailing "/", only .kept.txt, one.txt and four.txt match.
    EXPECT_EQ(CollectFolderFiles(dir.text("F") + u"/", u"*.txt", guard, 100).size(), 3u);
    EXPECT_TRUE(services.messages.empty());
}

}  // namespace
}  // namespace tessaline
