/*
 * Tests the text-file layer: ReadTextFile turns a file into chunks of code page characters,
 * WriteTextFile and PrintTextToFile replace or append, failures come out as a thrown Failure whose
 * number is checked against the k constants, and the existence queries answer for paths of many
 * kinds. Each test works in its own TempDir, and FailureNumber turns a throwing call into a number
 * that one expectation can check. Replacing a file is checked to keep its permissions, to write
 * through symbolic links, and on a failed write to keep the old content and leave nothing else in
 * the folder.
 */
#include "files/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "support/temp_dir.h"

namespace tessaline {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

const CodePage& cp1252 = CodePage::windows1252();

// Runs the action and gives the number of the Failure it throws, or 0 when it returns normally;
// any other exception passes on to the test.
int FailureNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.number();
    }
    return 0;
}

TEST(ReadTextFile, SplitsIntoChunksOfAtMost65536Characters) {
    TempDir dir;
    // Each case pairs a file size with the chunk sizes expected: an empty file still gives one
    // empty chunk, and 3 * 65536 + 5 bytes give three full chunks and one of 5.
    struct Case {
        std::size_t size;
        std::vector<std::size_t> chunkSizes;
    } cases[] = {{0, {0}},
                 {1, {1}},
                 {65536, {65536}},
                 {65537, {65536, 1}},
                 {3 * 65536 + 5, {65536, 65536, 65536, 5}}};
    for (const Case& c : cases) {
        std::string bytes(c.size, 'x');
        // Every 97th byte is made a high byte, so the joined chunks are compared with a real
        // decode through the code page and not only with ASCII; for size 0 the loop does nothing.
        for (std::size_t i = 0; i < bytes.size(); i += 97)
            bytes[i] = static_cast<char>(0x80 + i % 128);
        dir.write("f.txt", bytes);
        const ChunkList chunks = ReadTextFile(dir.text("f.txt"), cp1252);
        std::vector<std::size_t> sizes;
        std::u16string joined;
        for (const auto& chunk : chunks) {
            sizes.push_back(chunk.size());
            joined += chunk;
        }
        EXPECT_EQ(sizes, c.chunkSizes) << c.size;
        EXPECT_EQ(joined, cp1252.decode(bytes)) << c.size;
    }
}

TEST(ReadTextFile, TakesEveryByteAsOneCharacterOfTheCodePage) {
    TempDir dir;
    // Called with only a code page, ReadTextFile takes each byte on its own: the byte-order mark
    // and the two UTF-8 bytes come back as six Windows-1252 characters.
    dir.write("bom.txt", "\xEF\xBB\xBFh\xC3\xA9");
    EXPECT_EQ(ReadTextFile(dir.text("bom.txt"), cp1252),
              ChunkList{u"\u00EF\u00BB\u00BFh\u00C3\u00A9"});
    // The length is given because the literal holds NUL bytes, which stay characters of the text.
    dir.write("utf16.txt", std::string("a\0b\0", 4));
    EXPECT_EQ(ReadTextFile(dir.text("utf16.txt"), cp1252), ChunkList{std::u16string(u"a\0b\0", 4)});
    // The same byte reads differently by code page: under 1253 this one is a capital omega.
    dir.write("greek.txt", "\xD9");
    EXPECT_EQ(ReadTextFile(dir.text("greek.txt"), *CodePage::find(1253)), ChunkList{u"\u03A9"});
}

TEST(ReadTextFile, FailsWithThePlatformsNumbers) {
    TempDir dir;
    EXPECT_EQ(FailureNumber([&] { ReadTextFile(dir.text("missing.txt"), cp1252); }), kFileNotFound);
    EXPECT_EQ(FailureNumber([&] { ReadTextFile(dir.text("no/such/file.txt"), cp1252); }),
              kPathNotFound);
    EXPECT_EQ(FailureNumber([&] { ReadTextFile(dir.text(), cp1252); }), kPathFileAccessError);
    EXPECT_EQ(FailureNumber([&] { ReadTextFile(u"", cp1252); }), kBadFileNameOrNumber);
    // A file of mode 0 is still readable by root, so the permission check runs only for other
    // users.
    if (::geteuid() != 0) {
        ::chmod(dir.write("locked.txt", "x").c_str(), 0);
        EXPECT_EQ(FailureNumber([&] { ReadTextFile(dir.text("locked.txt"), cp1252); }),
                  kPermissionDenied);
    }
}

TEST(WriteTextFile, ChunkOneOrLessReplacesAndTwoOrMoreAppends) {
    TempDir dir;
    const std::u16string path = dir.text("out.txt");
    dir.write("out.txt", "old content");
    WriteTextFile(u"first", path, 1, cp1252);
    EXPECT_EQ(TempDir::read(dir / "out.txt"), "first");
    WriteTextFile(u" second", path, 2, cp1252);
    WriteTextFile(u" third", path, 3, cp1252);
    EXPECT_EQ(TempDir::read(dir / "out.txt"), "first second third");
    // Any chunk number of 1 or less replaces, so 0 and -5 behave as 1 does.
    for (int replacing : {0, -5}) {
        WriteTextFile(u"again", path, replacing, cp1252);
        EXPECT_EQ(TempDir::read(dir / "out.txt"), "again") << replacing;
    }
    WriteTextFile(u"", path, 1, cp1252);
    EXPECT_EQ(TempDir::read(dir / "out.txt"), "");
    // Appending to a file that does not exist creates it.
    WriteTextFile(u"alone", dir.text("new.txt"), 2, cp1252);
    EXPECT_EQ(TempDir::read(dir / "new.txt"), "alone");
    // Characters Windows-1252 lacks become '?': the e-acute is written as 0xE9, the euro as 0x80,
    // the omega as '?'.
    WriteTextFile(u"\u00E9\u20AC\u03A9\r\n", path, 1, cp1252);
    EXPECT_EQ(TempDir::read(dir / "out.txt"), "\xE9\x80?\r\n");
    EXPECT_TRUE(TempDir::Leftovers(dir.path()).empty());
}

// PrintTextToFile replaces the file and always ends it with CR LF, so empty text still gives two
// bytes.
TEST(PrintTextToFile, WritesTheTextAndCrLf) {
    TempDir dir;
    PrintTextToFile(u"abc", dir.text("p.txt"), cp1252);
    EXPECT_EQ(TempDir::read(dir / "p.txt"), "abc\r\n");
    PrintTextToFile(u"", dir.text("p.txt"), cp1252);
    EXPECT_EQ(TempDir::read(dir / "p.txt"), "\r\n");
}

TEST(Replacing, KeepsPermissionsAndWritesThroughSymbolicLinks) {
    TempDir dir;
    const fs::path target = dir.write("real.txt", "old");
    ::chmod(target.c_str(), 0640);
    fs::create_symlink("real.txt", dir / "link.txt");
    // Replacing through link.txt must change real.txt and leave the link a link, with real.txt
    // still at mode 0640.
    PrintTextToFile(u"new", dir.text("link.txt"), cp1252);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(TempDir::read(target), "new\r\n");
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(Replacing, FailsWithoutHarmingTheOldFile) {
    TempDir dir;
    const fs::path readOnly = dir.write("readonly.txt", "keep me");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(FailureNumber([&] { WriteTextFile(u"x", dir.text("readonly.txt"), 1, cp1252); }),
              kPermissionDenied);
    EXPECT_EQ(TempDir::read(readOnly), "keep me");
    // Appending to a read-only file fails for any user but root, who gets no failure.
    EXPECT_EQ(FailureNumber([&] { WriteTextFile(u"x", dir.text("readonly.txt"), 2, cp1252); }),
              ::geteuid() == 0 ? 0 : kPermissionDenied);
    EXPECT_EQ(FailureNumber([&] { PrintTextToFile(u"x", dir.text("gone/x.txt"), cp1252); }),
              kPathNotFound);
    EXPECT_EQ(FailureNumber([&] { PrintTextToFile(u"x", dir.text(), cp1252); }),
              kPathFileAccessError);
}

TEST(Replacing, AWriteFailingPartWayKeepsTheOldContentAndLeavesNothingBehind) {
    TempDir dir;
    const std::string old(4000, 'o');
    const fs::path target = dir.write("big.txt", old);
    // A file size limit makes the write fail part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // A 1000-byte limit lets the 5000-byte write start and then fail part-way.
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int number = FailureNumber(
        [&] { WriteTextFile(std::u16string(5000, u'n'), dir.text("big.txt"), 1, cp1252); });
    const int printNumber = FailureNumber(
        [&] { PrintTextToFile(std::u16string(5000, u'n'), dir.text("big.txt"), cp1252); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(number, kDiskFull);
    EXPECT_EQ(printNumber, kDiskFull);
    // The 4000 bytes of old content survive both failed writes, and no partial file is left beside
    // them.
    EXPECT_EQ(TempDir::read(target), old);
    EXPECT_TRUE(TempDir::Leftovers(dir.path()).empty());
}

TEST(ExistenceTests, AnswerWithoutFailing) {
    TempDir dir;
    dir.write("a.txt", "x");
    dir.write("\u03A9.txt", "x");
    ::chmod(dir.write("locked.txt", "x").c_str(), 0);
    fs::create_directories(dir / "sub");
    fs::create_symlink("a.txt", dir / "link.txt");
    fs::create_symlink("missing", dir / "dangling.txt");
    const CodePage& cp1253 = *CodePage::find(1253);
    struct Case {
        std::u16string path;
        // Whether the path exists at all, whether it is a folder, and whether IsExistingFile finds
        // it under code page 1252 and 1253.
        bool exists, folder, existingFile1252, existingFile1253;
    } cases[] = {
        {u"", false, false, false, false},
        {dir.text("a.txt"), true, false, true, true},
        {dir.text("a.txt") + u"/", false, false, false, false},
        {dir.text("sub"), true, true, false, false},
        {dir.text("sub") + u"/", true, true, false, false},
        {dir.text("missing.txt"), false, false, false, false},
        {dir.text("*.txt"), false, false, false, false},
        {dir.text("a.tx?"), false, false, false, false},
        {dir.text("\u03A9.txt"), true, false, false, true},
        {dir.text("locked.txt"), true, false, true, true},
        {dir.text("link.txt"), true, false, true, true},
        {dir.text("dangling.txt"), false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = Utf8FromUtf16(c.path);
        EXPECT_EQ(FileExists(c.path), c.exists) << name;
        EXPECT_EQ(IsFolder(c.path), c.folder) << name;
        EXPECT_EQ(IsExistingFile(c.path, cp1252), c.existingFile1252) << name;
        EXPECT_EQ(IsExistingFile(c.path, cp1253), c.existingFile1253) << name;
    }
}

}  // namespace
}  // namespace tessaline
