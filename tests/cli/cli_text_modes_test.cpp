// --check, --report, --transliterate and -i through the real tessaline-cli binary.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_fixture.h"

namespace {

using cli_test::Result;
namespace fs = std::filesystem;

// Code page text unless --utf8 says otherwise.
class CliText : public cli_test::Cli {
protected:
    // Each test runs the base fixture's setup first and then sets the environment given to the
    // tool, so input is read as code page text unless a case passes --utf8.
    // EachFileIsTakenInItsOwnEncoding clears this again to get the default.
    void SetUp() override {
        cli_test::Cli::SetUp();
        environment_ = "TESSALINE_ENCODING=codepage";
    }
};

// This is the name the tool prints for U+00E9, whether it came from the code page byte 0xE9 or
// from UTF-8. Many expectations share it.
const std::string kAcute = "U+00E9 LATIN SMALL LETTER E WITH ACUTE";
// This header row is printed above every non-empty removal table. The count column is ten
// characters wide and right-aligned, so each row such as "         1  U+0009 ..." lines up under
// "count".
const std::string kTableHeader = "     count  code point  name\n";

TEST_F(CliText, CheckNamesEachCharacterThatWouldGoWithItsLineAndColumn) {
    const struct {
        const char* arguments;
        std::string input;
        std::string says;
        int status;
    } cases[] = {
        {"--check", "all clean\r\n~ here\n", "", 0},
        // Code page text (1252): lines end at LF, CR is kept, tab is not.
        {"--check", "caf\xE9\r\n\tx\xE9",
         "-:1:4: " + kAcute + "\n-:2:1: U+0009 <control-0009>\n-:2:3: " + kAcute + "\n", 1},
        {"--check --keep extended", "caf\xE9\r\n\tx", "-:2:1: U+0009 <control-0009>\n", 1},
        {"--check --codepage 1253", "\xD9\x80",
         "-:1:1: U+03A9 GREEK CAPITAL LETTER OMEGA\n" + std::string("-:1:2: U+20AC EURO SIGN\n"),
         1},
        {"--check --codepage 1253 --keep extended", "\xD9\x80\t", "-:1:3: U+0009 <control-0009>\n",
         1},
        // UTF-8: columns count characters, a character beyond the BMP is one, so is a
        // malformed byte.
        {"--check --utf8", "a\u00E9b\U0001F600c\xFF\xC3",
         "-:1:2: " + kAcute + "\n-:1:4: U+1F600 GRINNING FACE\n" +
             "-:1:6: 0xFF <malformed UTF-8 byte>\n-:1:7: 0xC3 <malformed UTF-8 byte>\n",
         1},
        {"--check --utf8 --keep extended --codepage 1253", "\u03A9\u00E9",
         "-:1:2: " + kAcute + "\n", 1},
        // With transliteration only what has no ASCII spelling would go.
        {"--check --utf8 --transliterate", "Stra\u00DFe \u201Cx\u201D \u03A9\n\u00BD",
         "-:1:12: U+03A9 GREEK CAPITAL LETTER OMEGA\n", 1},
        {"--check --transliterate", "caf\xE9 \x93q\x94 \x80", "-:1:10: U+20AC EURO SIGN\n", 1},
        // --quiet: the exit status alone tells.
        {"--check --quiet", "caf\xE9", "", 1},
    };
    // Each expectation is tagged with the case's arguments and input so that a failure points at
    // its row. Stderr must stay empty because findings go only to stdout.
    for (const auto& c : cases) {
        const Result result = run(c.arguments, c.input);
        EXPECT_EQ(result.out, c.says) << c.arguments << " " << c.input;
        EXPECT_EQ(result.status, c.status) << c.arguments << " " << c.input;
        EXPECT_EQ(result.err, "") << c.arguments;
    }
}

TEST_F(CliText, CheckWalksFoldersAsTheBatchRunDoesAndStopsAtNothingButErrors) {
    const fs::path clean = write("in/clean.txt", "fine\n");
    write("in/sub/dirty.md", "ok\nno\xA0go\n");
    write("in/~skipped.txt", "\xE9");
    write("in/.hidden", "\xE9");
    const fs::path loose = write("loose.txt", "\x01");
    const std::string in = (dir_ / "in").string();

    Result result = run("--check " + in + " - " + loose.string(), "\xE9");
    EXPECT_EQ(result.out, in + "/sub/dirty.md:2:3: U+00A0 NO-BREAK SPACE\n-:1:1: " + kAcute + "\n" +
                              loose.string() + ":1:1: U+0001 <control-0001>\n");
    EXPECT_EQ(result.status, 1);

    // With --ext txt, dirty.md is no longer checked and the "~" and hidden files are still
    // skipped. Only the clean file remains, so the status is 0.
    EXPECT_EQ(run("--check --ext txt " + in).status, 0);
    EXPECT_EQ(run("--check " + clean.string()).status, 0);

    // A file that cannot be read is an error, whatever else was found.
    const fs::path missing = dir_ / "missing.txt";
    // The missing path comes first, yet the folder is still walked. The dirty.md finding reaches
    // stdout, and the read error raises the status from 1 to 2.
    result = run("--check " + missing.string() + " " + in);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tessaline-cli: " + missing.string() + ": No such file or directory\n");
    EXPECT_NE(result.out.find("dirty.md:2:3"), std::string::npos);
    // Each of these combinations is rejected with status 2: a --keep value of "latin", --check
    // with an output folder, and --check together with --report.
    EXPECT_EQ(run("--check --keep latin").status, 2);
    EXPECT_EQ(run("--check -o " + in + " " + clean.string()).status, 2);
    EXPECT_EQ(run("--check --report").status, 2);
    // Nothing was written anywhere.
    EXPECT_EQ(slurp(dir_ / "in/sub/dirty.md"), "ok\nno\xA0go\n");
}

// Stdin is cleaned to stdout and the removal table goes to stderr. Rows are sorted by code point,
// so the tab (U+0009) comes before é even though é appears first. é counts 2 because it occurs
// twice. Malformed bytes are listed after all code points.
TEST_F(CliText, ReportCountsWhatWasRemovedInCodePointOrder) {
    const struct {
        const char* arguments;
        std::string input;
        std::string out;
        std::string table;
    } cases[] = {
        {"--report", "clean\n", "clean\n", "Removed in all: nothing\n"},
        {"--report", "caf\xE9 \xE9\t", "caf ",
         "Removed in all:\n" + kTableHeader + "         1  U+0009      <control-0009>\n" +
             "         2  U+00E9      LATIN SMALL LETTER E WITH ACUTE\n"},
        {"--report --keep extended", "caf\xE9\x81", "caf\xE9\x81", "Removed in all: nothing\n"},
        {"--report --utf8", "\u00E9\xFF\U0001F600", "",
         "Removed in all:\n" + kTableHeader + "         1  U+00E9      " +
             "LATIN SMALL LETTER E WITH ACUTE\n" + "         1  U+1F600     GRINNING FACE\n" +
             "         1  0xFF        <malformed UTF-8 byte>\n"},
        // Transliterated characters are not removed ones.
        {"--report --utf8 --transliterate", "\u00E9\u20AC\u00E9", "ee",
         "Removed in all:\n" + kTableHeader + "         1  U+20AC      EURO SIGN\n"},
    };
    for (const auto& c : cases) {
        const Result result = run(c.arguments, c.input);
        EXPECT_EQ(result.status, 0) << c.arguments;
        EXPECT_EQ(result.out, c.out) << c.arguments << " " << c.input;
        EXPECT_EQ(result.err, c.table) << c.arguments << " " << c.input;
    }
}

// With -o, each file is cleaned into the output folder under its own name and gets its own table,
// in argument order. A clean file reads "nothing". The closing "Removed in all" sums every file:
// one tab from b and two é from a.
TEST_F(CliText, ReportWithAnOutputFolderGivesEachFileAndTheRun) {
    const fs::path a = write("in/a.txt", "\xE9\xE9");
    const fs::path b = write("in/b.txt", "x\t");
    const fs::path c = write("in/c.txt", "clean");
    fs::create_directories(dir_ / "out");
    const Result result = run("--report --quiet -o " + (dir_ / "out").string() + " " + a.string() +
                              " " + b.string() + " " + c.string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "Removed from " + a.string() + ":\n" + kTableHeader +
                              "         2  U+00E9      LATIN SMALL LETTER E WITH ACUTE\n" +
                              "Removed from " + b.string() + ":\n" + kTableHeader +
                              "         1  U+0009      <control-0009>\n" + "Removed from " +
                              c.string() + ": nothing\n" + "Removed in all:\n" + kTableHeader +
                              "         1  U+0009      <control-0009>\n" +
                              "         2  U+00E9      LATIN SMALL LETTER E WITH ACUTE\n");
    EXPECT_EQ(slurp(dir_ / "out/a.txt"), "");
    EXPECT_EQ(slurp(dir_ / "out/b.txt"), "x");

    // A file whose output cannot be written counts nowhere, not even with the next file.
    ::chmod((dir_ / "out/a.txt").c_str(), 0444);
    const Result failed =
        run("--report --quiet -o " + (dir_ / "out").string() + " " + a.string() + " " + b.string());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "tessaline-cli: " + a.string() + ": Permission denied\n" +
                              "Removed from " + b.string() + ":\n" + kTableHeader +
                              "         1  U+0009      <control-0009>\n" + "Removed in all:\n" +
                              kTableHeader + "         1  U+0009      <control-0009>\n");
}

// Each case pipes stdin to stdout. The status must be 0 even when characters are removed, because
// only --check reports through the status.
TEST_F(CliText, TransliterateGivesLettersTheirAsciiSpellingBeforeTheKeepFilter) {
    const struct {
        const char* arguments;
        std::string input;
        std::string out;
    } cases[] = {
        {"--utf8 --transliterate", "Pok\u00E9mon \u00D6l Stra\u00DFe \u201Cq\u201D \u2014 \u00BD",
         "Pokemon Ol Strasse \"q\" -  1/2"},  // ICU writes a blank before 1/2
        {"--utf8 --transliterate", "\u00C6sir \uFB01 \u2026 \u00A9", "AEsir fi ... (C)"},
        // What has no ASCII spelling is removed as before.
        {"--utf8 --transliterate", "\u03A9 \u0416 \U0001F600\xFF|", "  |"},
        {"--utf8 --transliterate --keep extended", "\u00E9\u20AC", "e\u20AC"},
        // The program's own sample text then does what it says.
        {"--transliterate", "Pok\xE9mon becomes Pokemon \r\n\tand \xD6land becomes Oland",
         "Pokemon becomes Pokemon \r\nand Oland becomes Oland"},
        // Code page text: the same, byte for byte.
        {"--transliterate", "Pok\xE9mon \x93q\x94 \x97 \xDF\t", "Pokemon \"q\" - ss"},
        {"--transliterate --keep extended", "\xE9\x80\x81", "e\x80\x81"},
        {"--transliterate --codepage 1253 --keep extended", "\xD9\xE9", "\xD9\xE9"},
        // A combining accent goes with the transliteration; line ends stay.
        {"--utf8 --transliterate", "e\u0301\r\nx\n", "e\r\nx\n"},
    };
    for (const auto& c : cases) {
        const Result result = run(c.arguments, c.input);
        EXPECT_EQ(result.status, 0) << c.arguments;
        EXPECT_EQ(result.out, c.out) << c.arguments << " " << c.input;
    }
}

// A UTF-8 line here is 9 bytes (2 + 2 + 3 + 2), so the input is 2,700,000 bytes. If pieces are cut
// at each MiB, the second cut, at 2,097,152 = 233,016 × 9 + 8, falls between CR and LF. The output
// must still equal the line-by-line expectation.
TEST_F(CliText, TransliterationAcrossPiecesGivesWhatItGivesWhole) {
    // Larger than the tool's 1 MiB pieces, with characters cut at the boundaries.
    std::string utf8;
    std::string codePage;
    std::string expected;
    for (int k = 0; k < 300000; ++k) {
        utf8 += "\u00C6\u00DF\u201C\r\n";
        codePage += "\xC6\xDF\x93\r\n";
        expected += "AEss\"\r\n";
    }
    const fs::path big = write("big.txt", utf8);
    const Result streamed = run("--utf8 --transliterate " + big.string());
    EXPECT_EQ(streamed.status, 0);
    // Comparing with == inside EXPECT_TRUE keeps a mismatch of several megabytes from being
    // printed; only the two sizes are shown.
    EXPECT_TRUE(streamed.out == expected) << streamed.out.size() << " " << expected.size();
    // The batch run cleans through the same transliteration.
    const fs::path source = write("in/big.txt", codePage);
    fs::create_directories(dir_ / "out");
    EXPECT_EQ(run("--transliterate -o " + (dir_ / "out").string() + " " + source.string()).status,
              0);
    EXPECT_TRUE(slurp(dir_ / "out/big.txt") == expected);
}

// StatOf ignores stat's result. A missing file therefore comes back as a zeroed struct, and the
// mode and time checks then fail rather than erroring.
class CliInPlace : public CliText {
protected:
    static struct stat StatOf(const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info;
    }
    // Both the access time and the modification time get the same second and nanosecond values.
    // Flag 0 makes utimensat follow a symbolic link.
    static void SetModified(const fs::path& path, time_t seconds, long nanoseconds) {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
};

// -i must keep the permission bits, the modification time down to the nanosecond and, when run as
// superuser, the owner. It must leave no ".~tessaline-" file anywhere in the tree.
TEST_F(CliInPlace, CleansEachFileIntoItselfKeepingModeOwnerAndTime) {
    const fs::path first = write("first.txt", "caf\xE9\tA\r\n");
    const fs::path second = write("sub/second.txt", "\u201Cq\u201D \u00E9");
    ::chmod(first.c_str(), 0640);
    ::chmod(second.c_str(), 0604);
    SetModified(first, 1000000000, 123456789);
    SetModified(second, 1200000000, 0);
    const bool root = ::geteuid() == 0;
    // Only the superuser can give the file to another owner, so the owner checks below run only in
    // that case.
    if (root) ::chown(second.c_str(), 65534, 65534);

    Result result = run("-i " + first.string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(slurp(first), "cafA\r\n");
    result = run("--in-place --utf8 --transliterate " + second.string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(slurp(second), "\"q\" e");

    const struct stat one = StatOf(first);
    EXPECT_EQ(one.st_mode & 07777, 0640u);
    EXPECT_EQ(one.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(one.st_mtim.tv_nsec, 123456789);
    const struct stat two = StatOf(second);
    EXPECT_EQ(two.st_mode & 07777, 0604u);
    EXPECT_EQ(two.st_mtim.tv_sec, 1200000000);
    if (root) {
        EXPECT_EQ(two.st_uid, 65534u);
        EXPECT_EQ(two.st_gid, 65534u);
    }
    // A name beginning with ".~tessaline-" would be a replacement file left behind. rfind from
    // position 0 tests only that prefix.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().rfind(".~tessaline-", 0), std::string::npos);
}

// Cleaning through a symbolic link writes into its target. The link itself stays a link rather
// than becoming a regular file.
TEST_F(CliInPlace, ALinkStaysALinkAndItsTargetIsCleaned) {
    const fs::path target = write("target.txt", "x\xE9y");
    const fs::path link = dir_ / "link.txt";
    fs::create_symlink(target, link);
    EXPECT_EQ(run("-i --report " + link.string()).status, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), "xy");
}

// One run mixes a read-only file, a folder, a missing file and a good one. Each failure gets its
// own "tessaline-cli: path: reason" line, only fine.txt is cleaned, and the status is 1 rather
// than 2.
TEST_F(CliInPlace, AFileThatCannotBeReplacedIsLeftAsItWasAndTheOthersAreCleaned) {
    const fs::path readOnly = write("read-only.txt", "keep\xE9");
    ::chmod(readOnly.c_str(), 0444);
    const fs::path folder = dir_ / "folder";
    fs::create_directories(folder);
    const fs::path missing = dir_ / "missing.txt";
    const fs::path fine = write("fine.txt", "go\xE9");

    const Result result = run("-i --report " + readOnly.string() + " " + folder.string() + " " +
                              missing.string() + " " + fine.string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(slurp(readOnly), "keep\xE9");
    EXPECT_EQ(slurp(fine), "go");
    EXPECT_NE(result.err.find("tessaline-cli: " + readOnly.string() + ": Permission denied\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("tessaline-cli: " + folder.string() + ": Is a directory\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(
        result.err.find("tessaline-cli: " + missing.string() + ": No such file or directory\n"),
        std::string::npos)
        << result.err;
    // Only the file that was cleaned has a table.
    EXPECT_EQ(result.err.find("Removed from " + readOnly.string()), std::string::npos);
    EXPECT_NE(result.err.find("Removed from " + fine.string() + ":\n"), std::string::npos);

    // Each of these misuses of -i ends with status 2: no file at all, -o alongside it, and --ext
    // alongside it.
    EXPECT_EQ(run("-i").status, 2);
    EXPECT_EQ(run("-i -o " + folder.string() + " " + fine.string()).status, 2);
    EXPECT_EQ(run("-i --ext txt " + fine.string()).status, 2);
}

// The tool runs as another user through setpriv, so it cannot create a file beside theirs.txt. An
// unchanged inode shows the file was rewritten rather than renamed over. An unchanged modification
// time shows the time was put back.
TEST_F(CliInPlace, AFileInAFolderThatTakesNoNewFileIsOverwrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user; skipped";
    // The file is the other user's and writable, but its folder is not: no new file can be made
    // beside it, so it is overwritten in place, its old content kept safe until then.
    const fs::path file = write("theirs.txt", "stay\xE9");
    ::chown(file.c_str(), 65534, 65534);
    ::chmod(file.c_str(), 0644);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const Result result =
        run("-i " + file.string(), "", "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(slurp(file), "stay");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Every failure is printed as "tessaline-cli: path: reason" using the usual system wording. A
// failed input in a plain cleaning run gives status 1. A bad -o destination, or an unreadable path
// under --check, gives status 2. "file.txt/x" fails because a regular file sits where a folder is
// needed.
TEST_F(CliText, FailuresAreToldInTheWordsLinuxToolsUse) {
    const std::string folder = (dir_ / "folder").string();
    fs::create_directories(folder);
    const std::string missing = (dir_ / "missing.txt").string();
    const std::string file = write("file.txt", "x").string();
    const struct {
        std::string arguments;
        std::string says;
        int status;
    } cases[] = {
        {folder, folder + ": Is a directory", 1},
        {missing, missing + ": No such file or directory", 1},
        {"-o " + missing + " " + file, missing + ": No such file or directory", 2},
        {"-o " + file + " " + file, file + ": Not a directory", 2},
        {"-i " + folder, folder + ": Is a directory", 1},
        {"--check " + missing, missing + ": No such file or directory", 2},
        {"--check " + file + "/x", file + "/x: Not a directory", 2},
    };
    for (const auto& c : cases) {
        const Result result = run(c.arguments);
        EXPECT_EQ(result.err, "tessaline-cli: " + c.says + "\n") << c.arguments;
        EXPECT_EQ(result.status, c.status) << c.arguments;
    }
}

// With the environment cleared, each file's encoding is judged on its own: a UTF-8 byte-order
// mark, valid UTF-8 without one, and "caf\xE9\n", which is not valid UTF-8 and so is read as code
// page text. The mark takes no column, so é is still column 4. Æ is one character at column 1.
TEST_F(CliText, EachFileIsTakenInItsOwnEncoding) {
    environment_.clear();  // --encoding auto, the default
    const fs::path marked = write("marked.txt",
                                  "\xEF\xBB\xBF"
                                  "caf\u00E9\n");
    const fs::path utf8 = write("utf8.txt", "\u00C6sir\n");
    const fs::path codePage = write("codepage.txt", "caf\xE9\n");
    const Result check =
        run("--check " + marked.string() + " " + utf8.string() + " " + codePage.string());
    EXPECT_EQ(check.out, marked.string() + ":1:4: " + kAcute + "\n" + utf8.string() +
                             ":1:1: U+00C6 LATIN CAPITAL LETTER AE\n" + codePage.string() +
                             ":1:4: " + kAcute + "\n");
    EXPECT_EQ(
        run("-i --transliterate " + marked.string() + " " + utf8.string() + " " + codePage.string())
            .status,
        0);
    // In-place transliteration writes each file back in the encoding it was read in. The code page
    // file therefore becomes plain "cafe\n" and the marked file keeps its mark.
    EXPECT_EQ(slurp(marked),
              "\xEF\xBB\xBF"
              "cafe\n");  // the byte-order mark stays
    EXPECT_EQ(slurp(utf8), "AEsir\n");
    EXPECT_EQ(slurp(codePage), "cafe\n");
}

}  // namespace
