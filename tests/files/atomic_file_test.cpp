// Replacing a file keeps it what it was; only regular files are read or replaced; every name
// goes back to its very bytes.
#include "files/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "files/input_file.h"
#include "files/native_path.h"
#include "files/text_file.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

namespace tessaline {
namespace {

using testing::AsNobody;
using testing::TempDir;
namespace fs = std::filesystem;

const CodePage& cp1252 = CodePage::windows1252();

struct stat StatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

std::u16string Text(const fs::path& path) {
    return PathFromNative(path.string());
}

TEST(Replacing, KeepsTheFileWhatItWas) {
    // Where a rename would change the file (its folder takes no new files, another user owns it,
    // it has a second name, it carries extended attributes) it is overwritten in place.
    AsNobody nobody([](const fs::path& root) {
        const auto make = [&](const std::string& name) {
            fs::create_directories((root / name).parent_path());
            TempDir::put(root / name, "old content");
            ::chown((root / name).parent_path().c_str(), testing::kNobody, testing::kNobody);
            ::chown((root / name).c_str(), testing::kNobody, testing::kNobody);
        };
        make("locked-folder/f.txt");
        ::chmod((root / "locked-folder").c_str(), 0555);
        make("others/f.txt");
        ::chown((root / "others/f.txt").c_str(), 0, 0);  // root's, but anybody may write it
        ::chmod((root / "others/f.txt").c_str(), 0666);
        make("linked/f.txt");
        fs::create_hard_link(root / "linked/f.txt", root / "linked/g.txt");
        make("attributes/f.txt");
        ASSERT_EQ(::setxattr((root / "attributes/f.txt").c_str(), "user.note", "kept", 4, 0), 0);
    });
    if (!nobody.runsHere()) return;
    const fs::path& root = nobody.folder();
    for (const std::string name :
         {"locked-folder/f.txt", "others/f.txt", "linked/f.txt", "attributes/f.txt"}) {
        SCOPED_TRACE(name);
        const fs::path file = root / name;
        const struct stat before = StatOf(file);
        ASSERT_NO_THROW(WriteTextFile(u"new", Text(file), 1, cp1252));
        EXPECT_EQ(TempDir::read(file), "new");
        const struct stat after = StatOf(file);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_TRUE(TempDir::Leftovers(file.parent_path()).empty());
    }
    EXPECT_EQ(TempDir::read(root / "linked/g.txt"), "new");
    char note[16] = {};
    EXPECT_EQ(::getxattr((root / "attributes/f.txt").c_str(), "user.note", note, sizeof note), 4);
    EXPECT_STREQ(note, "kept");
    // A plain file of one's own in one's own folder is still replaced by a rename.
    TempDir::put(root / "plain.txt", "old");
    const ino_t old = StatOf(root / "plain.txt").st_ino;
    WriteTextFile(u"new", Text(root / "plain.txt"), 1, cp1252);
    EXPECT_NE(StatOf(root / "plain.txt").st_ino, old);
    // A new file in a folder that takes none is still refused.
    EXPECT_THROW(WriteTextFile(u"x", Text(root / "locked-folder/new.txt"), 1, cp1252), Failure);
}

TEST(Replacing, OnlyARegularFileIsReadOrReplaced) {
    ::alarm(30);  // a blocking open would hang the test: let it fail instead
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    const bool devices = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    fs::create_symlink(dir / "pipe", dir / "link-to-pipe");
    fs::create_symlink("/dev/zero", dir / "link-to-zero");
    fs::create_directories(dir / "folder");
    std::vector<std::string> names = {"pipe", "link-to-pipe", "link-to-zero", "folder"};
    if (devices) names.push_back("null");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::u16string path = dir.text(name);
        const auto type = fs::status(dir / name).type();
        EXPECT_THROW(WriteTextFile(u"text", path, 1, cp1252), Failure);
        EXPECT_THROW(WriteTextFile(u"text", path, 2, cp1252), Failure);
        EXPECT_THROW(PrintTextToFile(u"text", path, cp1252), Failure);
        EXPECT_THROW(ReadTextFile(path, cp1252), Failure);
        EXPECT_EQ(fs::status(dir / name).type(), type);
    }
    try {
        InputFile file(dir.text("pipe"));
        ADD_FAILURE() << "a named pipe was opened for reading";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(),
                  u"Path/File access error: a named pipe, not a regular file");
    }
    EXPECT_TRUE(TempDir::Leftovers(dir.path()).empty());
    ::alarm(0);
}

TEST(Replacing, ANewFileIsSeenOnlyWhole) {
    TempDir dir;
    {
        AtomicFileWriter writer(dir.text("new.txt"));
        writer.write("complete");
        EXPECT_TRUE(fs::is_empty(dir.path())) << "a file was seen before it was complete";
        writer.commit();
    }
    EXPECT_EQ(TempDir::read(dir / "new.txt"), "complete");
    // A file that turns up at the name while the new one is written is replaced, as a rename
    // replaces it; one never committed leaves nothing at all.
    {
        AtomicFileWriter writer(dir.text("late.txt"));
        writer.write("ours");
        TempDir::put(dir / "late.txt", "theirs");
        writer.commit();
        AtomicFileWriter dropped(dir.text("dropped.txt"));
        dropped.write("never");
    }
    EXPECT_EQ(TempDir::read(dir / "late.txt"), "ours");
    EXPECT_FALSE(fs::exists(dir / "dropped.txt"));
    EXPECT_TRUE(TempDir::Leftovers(dir.path()).empty());
}

TEST(Replacing, RefusesALinkThatAnotherUserPlantedInAStickyFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a link to another user";
    TempDir dir;
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);  // like /tmp
    TempDir::put(dir / "precious.txt", "mine");
    fs::create_symlink(dir / "precious.txt", shared / "out.txt");
    ASSERT_EQ(::lchown((shared / "out.txt").c_str(), testing::kNobody, testing::kNobody), 0);
    try {
        WriteTextFile(u"overwritten", Text(shared / "out.txt"), 1, cp1252);
        ADD_FAILURE() << "a planted link was followed";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), kPermissionDenied);
    }
    EXPECT_EQ(TempDir::read(dir / "precious.txt"), "mine");
    // One's own link there is followed, as is a link in a folder that is not sticky.
    ASSERT_EQ(::lchown((shared / "out.txt").c_str(), 0, 0), 0);
    WriteTextFile(u"through my link", Text(shared / "out.txt"), 1, cp1252);
    EXPECT_EQ(TempDir::read(dir / "precious.txt"), "through my link");
    EXPECT_TRUE(TempDir::Leftovers(shared).empty());
}

TEST(NativePaths, GoBackToTheVeryBytesTheyCameFrom) {
    struct Case {
        std::string bytes;
        std::u16string shown;
    } cases[] = {
        {"plain.txt", u"plain.txt"},
        {"x\xFF.txt", u"x\\xFF.txt"},
        {"x\xEF\xBF\xBD.txt", u"x\uFFFD.txt"},  // a real U+FFFD is another name
        {"\xED\xB2\x80", u"\\xED\\xB2\\x80"},   // an encoded surrogate is no character
        {"cut \xC3", u"cut \\xC3"},
        {"\xE6\x97\xA5\xF0\x9F\x98\x80", u"\u65E5\U0001F600"},
        {"tab\there\x7F", u"tab\\x09here\\x7F"},
    };
    std::vector<std::u16string> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::u16string path = PathFromNative(c.bytes);
        EXPECT_EQ(NativePath(path), c.bytes);
        EXPECT_EQ(ShownPath(path), c.shown);
        held.push_back(path);
    }
    std::sort(held.begin(), held.end());
    EXPECT_EQ(std::unique(held.begin(), held.end()), held.end());
}

}  // namespace
}  // namespace tessaline
