// Faults with nothing lost: a full disk (a small tmpfs, mounted when run as root), files that go
// away between listing and the run, and a 4 GiB file cleaned with flat memory.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "batch/form2.h"
#include "files/text_file.h"
#include "shell/ui/exact_text_box.h"
#include "shell/ui/qt_text.h"
#include "single/form1.h"
#include "support/window_fixture.h"

// Declared so that posix_spawn in the huge-file test can hand the child this process's own
// environment.
extern char** environ;

namespace tessaline {
namespace {

using testing::TempDir;
using testing::WindowTest;
namespace fs = std::filesystem;

// Text that the ASCII filter keeps almost whole, so a cleaned file is about its source's size.
std::string Text(std::size_t size, char letter) {
    // Puts a newline at every 80th byte (index 79, 159, …), so a long text breaks into 80-byte
    // lines that the filter keeps.
    std::string text(size, letter);
    for (std::size_t i = 79; i < size; i += 80)
        text[i] = '\n';
    // The tab at index 5 is the one byte the ASCII filter drops, so Text(20000, 'a') cleans to
    // 19999 bytes. Texts of ten bytes or fewer get no tab.
    if (size > 10) text[5] = '\t';
    return text;
}

// Computes the expected output of the ASCII-only option independently of the code under test. It
// keeps LF, CR and 32..126. char is signed here, so a byte such as "\xE9" is negative, fails ch >=
// 32 and is dropped.
std::string Cleaned(const std::string& text) {
    std::string kept;
    for (char ch : text) {
        if (ch == '\n' || ch == '\r' || (ch >= 32 && ch <= 126)) kept += ch;
    }
    return kept;
}

// Each test gets a 256 KiB tmpfs at dir/disk, so a few writes fill it. The test is skipped unless
// it runs as root and the mount succeeds.
class FullDisk : public WindowTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs to fill needs root; skipped";
        disk = dir / "disk";
        fs::create_directories(disk);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); skipped";
        }
        // Set only after a successful mount, so TearDown never unmounts a folder that was never
        // mounted.
        mounted = true;
    }
    void TearDown() override {
        // MNT_DETACH detaches the tmpfs even while a file on it may still be open.
        if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
    }
    // Fills the disk until only about `free` bytes are left.
    void leaveFree(std::size_t free) {
        // Writes 4096-byte blocks into disk/filler and asks statvfs after each one. The loop ends
        // at the first check where the available bytes are at most free. The flush makes each
        // block reach the file system before statvfs counts it.
        const std::string block(4096, 'f');
        std::ofstream filler(disk / "filler", std::ios::binary);
        for (;;) {
            struct ::statvfs info {};
            ::statvfs(disk.c_str(), &info);
            if (info.f_bavail * info.f_frsize <= free) break;
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
            filler.flush();
        }
    }
    // Opens a batch window and points its output folder at output. The trailing slash is appended
    // to the folder text.
    std::unique_ptr<Form2> batch(const fs::path& output) {
        auto form = std::make_unique<Form2>(context);
        form->Form_Load();
        form->Text1()->setText(QString::fromStdString(output.string()) + QStringLiteral("/"));
        return form;
    }
    // The list and WriteTextFile take UTF-16 paths, so paths are converted from their UTF-8
    // string.
    std::u16string text(const fs::path& path) const { return Utf16FromUtf8(path.string()); }

    fs::path disk;
    bool mounted = false;
};

// The output folder is the sources' own folder, so each file is cleaned in place. With 48 KiB
// (49152 bytes) free, a 19999-byte cleaned small file fits, but the 99999-byte cleaned big one
// does not.
TEST_F(FullDisk, ABatchIntoTheSourceFolderKeepsEverySourceWholeOrCleaned) {
    const std::string small1 = Text(20000, 'a');
    const std::string big = Text(100000, 'b');
    const std::string small2 = Text(20000, 'c');
    std::ofstream(disk / "one.txt", std::ios::binary) << small1;
    std::ofstream(disk / "big.txt", std::ios::binary) << big;
    std::ofstream(disk / "two.txt", std::ios::binary) << small2;
    leaveFree(48 * 1024);
    auto form = batch(disk);
    form->list().addMany({text(disk / "one.txt"), text(disk / "big.txt"), text(disk / "two.txt")});
    form->PushButton2_Click();

    // Exactly two messages are expected: one Disk full for big.txt, then Done. The run goes on to
    // two.txt after the failure.
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].text, Report(u"Disk full", u"Form2.PushButton2_Click", 124));
    EXPECT_EQ(services.messages[1].text, u"Done.");
    EXPECT_EQ(TempDir::read(disk / "one.txt"), Cleaned(small1));
    EXPECT_EQ(TempDir::read(disk / "big.txt"), big);  // not written: the source as it was
    EXPECT_EQ(TempDir::read(disk / "two.txt"), Cleaned(small2));
    // No temporary or hidden file may remain on the full disk after the failed write.
    EXPECT_TRUE(TempDir::Leftovers(disk).empty());
}

TEST_F(FullDisk, AnOverwriteInPlaceThatRunsOutOfRoomPutsTheOldContentBack) {
    // A file with a second name is overwritten in place; there is room for the new content and
    // the kept old one, but not for the file to grow.
    const std::string old = Text(20000, 'o');
    std::ofstream(disk / "f.txt", std::ios::binary) << old;
    fs::create_hard_link(disk / "f.txt", disk / "g.txt");
    // 180 KiB is 184320 bytes: more than the 120000 new bytes plus the 20000 old ones.
    leaveFree(180 * 1024);
    try {
        WriteTextFile(Utf16FromUtf8(Text(120000, 'n')), text(disk / "f.txt"), 1,
                      CodePage::windows1252());
        // Reached only if WriteTextFile returned normally instead of throwing Failure.
        ADD_FAILURE() << "the overwrite did not fail";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), kDiskFull);
    }
    EXPECT_EQ(TempDir::read(disk / "f.txt"), old);
    EXPECT_EQ(TempDir::read(disk / "g.txt"), old);
    // The link count staying 2 shows that f.txt and g.txt still name one file, rather than f.txt
    // having been replaced by a new file.
    EXPECT_EQ(fs::hard_link_count(disk / "f.txt"), 2u);
    EXPECT_TRUE(TempDir::Leftovers(disk).empty());
}

// The sources lie outside the tmpfs, so only outputs compete for its 130 KiB (133120 bytes). Each
// cleaned output is 39999 bytes, so at most three fit.
TEST_F(FullDisk, ABatchIntoAFullFolderReportsEachFileAndKeepsEarlierOutputs) {
    std::vector<std::u16string> sources;
    for (int k = 0; k < 6; ++k) {
        dir.write("in/file" + std::to_string(k) + ".txt", Text(40000, static_cast<char>('k' + k)));
        sources.push_back(dir.text("in/file" + std::to_string(k) + ".txt"));
    }
    leaveFree(130 * 1024);
    auto form = batch(disk);
    form->list().addMany(sources);
    form->PushButton2_Click();

    int failed = 0;
    for (const auto& message : services.messages)
        failed += message.text == Report(u"Disk full", u"Form2.PushButton2_Click", 124);
    EXPECT_GE(failed, 2);
    EXPECT_EQ(services.messages.back().text, u"Done.");
    int complete = 0;
    for (int k = 0; k < 6; ++k) {
        const fs::path output = disk / ("file" + std::to_string(k) + ".txt");
        EXPECT_EQ(TempDir::read(dir / ("in/file" + std::to_string(k) + ".txt")),
                  Text(40000, static_cast<char>('k' + k)));
        if (!fs::exists(output)) continue;
        // An output that exists must be whole. A partial output would fail here rather than being
        // counted.
        EXPECT_EQ(TempDir::read(output), Cleaned(Text(40000, static_cast<char>('k' + k))));
        ++complete;
    }
    // Each of the six sources ends either as a complete output or as one Disk full report, never
    // both and never neither.
    EXPECT_EQ(complete + failed, 6);
    EXPECT_GE(complete, 1);
    EXPECT_TRUE(TempDir::Leftovers(disk).empty());
}

TEST_F(FullDisk, SavingTheResultKeepsTheOldFileWhole) {
    const std::string old = "the old file, still here\r\n";
    std::ofstream(disk / "result.txt", std::ios::binary) << old;
    leaveFree(16 * 1024);
    Form1 form(context, [] {});
    form.Form_Load();
    form.Text2()->setText(std::u16string(100000, u'x'));
    // The save dialog answers with this path, so PushButton6 writes Text2's 100000 characters over
    // result.txt, which has only 16 KiB to grow into.
    services.fileAnswers = {text(disk / "result.txt")};
    form.PushButton6_Click();
    ASSERT_EQ(services.messages.size(), 1u);
    // The single message is Disk full, and the old file must still read exactly as before.
    EXPECT_EQ(services.messages[0].text, Report(u"Disk full", u"Form1.PushButton6_Click", 122));
    EXPECT_EQ(TempDir::read(disk / "result.txt"), old);
    EXPECT_TRUE(TempDir::Leftovers(disk).empty());
}

TEST_F(FullDisk, CleaningInPlaceKeepsAFileWholeWhenItsNewContentFindsNoRoom) {
    // The trailing "\xE9" is a byte the ASCII filter drops, so each file has its tab and this byte
    // removed when cleaned.
    const std::string small = Text(20000, 's') + "\xE9";
    const std::string big = Text(100000, 'b') + "\xE9";
    std::ofstream(disk / "small.txt", std::ios::binary) << small;
    std::ofstream(disk / "big.txt", std::ios::binary) << big;
    leaveFree(48 * 1024);
    const std::string errors = (dir / "errors.txt").string();
    // big.txt is listed first, so the run must go on past its failure and still clean small.txt in
    // place.
    const std::string command = std::string(TESSALINE_CLI_PATH) + " -i " +
                                (disk / "big.txt").string() + " " + (disk / "small.txt").string() +
                                " 2>" + errors;
    // std::system returns a wait status, so the exit code is read through WIFEXITED and
    // WEXITSTATUS.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // Only big.txt may be reported: the 19999-byte cleaned small.txt fits in the 48 KiB left.
    EXPECT_EQ(TempDir::read(errors),
              "tessaline-cli: " + (disk / "big.txt").string() + ": No space left on device\n");
    EXPECT_EQ(TempDir::read(disk / "big.txt"), big);
    EXPECT_EQ(TempDir::read(disk / "small.txt"), Cleaned(small));
    EXPECT_TRUE(TempDir::Leftovers(disk).empty());
}

// tessaline-cli with one worker writes each output behind the reading of the next file: a
// write that finds no room there is still said for its own file, in list order, and leaves
// nothing behind.
TEST_F(FullDisk, ABatchWrittenBehindSaysEachFileThatFindsNoRoomInOrder) {
    std::string list;
    std::vector<fs::path> sources;
    for (int k = 0; k < 6; ++k) {
        const std::string name = "in/file" + std::to_string(k) + ".txt";
        dir.write(name, Text(40000, static_cast<char>('k' + k)));
        sources.push_back(dir / name);
        list.append(" ").append(sources.back().string());
    }
    leaveFree(130 * 1024);
    const std::string errors = (dir / "errors.txt").string();
    const std::string command =
        std::string(TESSALINE_CLI_PATH) + " -j 1 -o " + disk.string() + list + " 2>" + errors;
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // The expected error text is rebuilt from whichever outputs are missing, walking in list
    // order. Which files fail may vary, but their reports must match that order exactly.
    std::string expected;
    int complete = 0;
    for (int k = 0; k < 6; ++k) {
        const std::string text = Text(40000, static_cast<char>('k' + k));
        EXPECT_EQ(TempDir::read(sources[static_cast<std::size_t>(k)]), text);
        const fs::path output = disk / sources[static_cast<std::size_t>(k)].filename();
        if (fs::exists(output)) {
            EXPECT_EQ(TempDir::read(output), Cleaned(text)) << k;
            ++complete;
        } else {
            expected += "tessaline-cli: " + sources[static_cast<std::size_t>(k)].string() +
                        ": No space left on device\n";
        }
    }
    EXPECT_GE(complete, 1);
    EXPECT_LE(complete, 4);
    EXPECT_EQ(TempDir::read(errors), expected);
    EXPECT_TRUE(TempDir::Leftovers(disk).empty());
}

// Uses WindowTest unchanged, giving each test its own scratch folder, window context and recorded
// messages.
class Vanishing : public WindowTest {};

TEST_F(Vanishing, AFileGoneOrUnreadableAfterListingIsReportedAndTheRunGoesOn) {
    dir.write("in/a.txt", "a\t");
    dir.write("in/gone.txt", "gone");
    dir.write("in/folder-now.txt", "replaced by a folder");
    dir.write("in/z.txt", "z\x01");
    fs::create_directories(dir / "out");
    auto form = std::make_unique<Form2>(context);
    form->Form_Load();
    form->Text1()->setText(ToQString(dir.text("out") + u"/"));
    // The lambda runs immediately. Its unique_ptr temporary lives until the end of the full
    // expression, so the raw pointer stays valid for the whole drop call.
    form->ListView1_Drop([&] {
        auto data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "in").string()))});
        return std::unique_ptr<QMimeData>(data);
    }()
                             .get());
    ASSERT_EQ(form->list().count(), 4u);
    // Between listing and the run, gone.txt disappears and folder-now.txt becomes a folder of the
    // same name.
    fs::remove(dir / "in/gone.txt");
    fs::remove(dir / "in/folder-now.txt");
    fs::create_directories(dir / "in/folder-now.txt");
    form->PushButton2_Click();
    std::vector<std::u16string> shown;
    for (const auto& message : services.messages)
        shown.push_back(message.text);
    // The order of folder listing is not pinned, so the two failure reports may come either way
    // round. Only Done must stay last, so everything before it is sorted.
    std::sort(shown.begin(), shown.end() - 1);
    EXPECT_EQ(shown,
              (std::vector<std::u16string>{
                  Report(u"File not found", u"Form2.PushButton2_Click", 118),
                  Report(u"Path/File access error", u"Form2.PushButton2_Click", 118), u"Done."}));
    // "a\t" and "z\x01" lose their control bytes, so each output proves the run went on past the
    // two failures.
    EXPECT_EQ(TempDir::read(dir / "out/a.txt"), "a");
    EXPECT_EQ(TempDir::read(dir / "out/z.txt"), "z");
    EXPECT_FALSE(fs::exists(dir / "out/gone.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/folder-now.txt"));
}

TEST(HugeFile, FourGiBAreCleanedWithFlatMemory) {
    TempDir dir;
    const fs::path source = dir / "in/huge.txt";
    fs::create_directories(source.parent_path());
    fs::create_directories(dir / "out");
    {
        // Sparse: text at the start, in the middle and at the end, NUL bytes between.
        std::ofstream out(source, std::ios::binary);
        out << "start\t";
        // 2LL << 30 is 2147483648, the 2 GiB middle of the file. The long long keeps the shift
        // from overflowing int.
        out.seekp((2LL << 30));
        out << "middle\x01";
        // (4LL << 30) - 4 puts the four bytes of "end\n" so that they finish exactly at 4294967296
        // bytes.
        out.seekp((4LL << 30) - 4);
        out << "end\n";
    }
    ASSERT_EQ(fs::file_size(source), 4ULL << 30);
    const std::string cli = TESSALINE_CLI_PATH;
    const std::string output = (dir / "out").string();
    const std::string input = source.string();
    // posix_spawn takes non-const char pointers. The strings they point into live in cli, output
    // and input until after the spawn.
    char* argv[] = {const_cast<char*>(cli.c_str()),   const_cast<char*>("--quiet"),
                    const_cast<char*>("-o"),          const_cast<char*>(output.c_str()),
                    const_cast<char*>(input.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, cli.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    rusage usage{};
    // wait4 is used instead of std::system so that the child's own resource usage is collected.
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The NUL bytes of the holes, the tab and "\x01" are all dropped, leaving only the three
    // pieces of text.
    EXPECT_EQ(TempDir::read(dir / "out/huge.txt"), "startmiddleend\n");
    // On Linux, ru_maxrss is in KiB, so the limit is 64 MiB of peak memory for a 4 GiB input.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak memory in KiB";
}

}  // namespace
}  // namespace tessaline
