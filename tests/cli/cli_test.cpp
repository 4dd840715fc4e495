// Runs the real tessaline-cli binary on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using cli_test::Cli;
using cli_test::Result;
namespace fs = std::filesystem;
using tessaline::testing::TempDir;

TEST_F(Cli, CleansStandardInputInTheCodePage) {
    environment_ = "TESSALINE_ENCODING=codepage";
    const std::string sample = "Pok\xE9mon becomes Pokemon \r\n\tand \xD6land becomes Oland";
    Result ascii = run("", sample);
    EXPECT_EQ(ascii.status, 0);
    EXPECT_EQ(ascii.out, "Pokmon becomes Pokemon \r\nand land becomes Oland");
    Result extended = run("--keep extended", sample + "\x7F\x81");
    EXPECT_EQ(extended.out, "Pok\xE9mon becomes Pokemon \r\nand \xD6land becomes Oland\x81");
    EXPECT_TRUE(extended.err.empty());
}

TEST_F(Cli, CleansUtf8WithTheChosenCodePage) {
    const std::string text = "\u03A9 \u00E9 \u20AC\xFF";
    EXPECT_EQ(run("--utf8 --keep extended", text).out, " \u00E9 \u20AC");
    EXPECT_EQ(run("--utf8 --keep=extended --codepage 1253", text).out, "\u03A9  \u20AC");
    EXPECT_EQ(run("--utf8", text).out, "  ");
}

TEST_F(Cli, EachInputIsCleanedInItsOwnEncoding) {
    const fs::path utf8 = write("utf8.txt", "caf\u00E9 \U0001F600\u20AC\t.\n");
    const fs::path marked = write("marked.txt", "\xEF\xBB\xBF\u00E9\u6771\n");
    const fs::path paged = write("paged.txt", "caf\xE9 \x80\t.\n");
    const std::string files = utf8.string() + " " + marked.string() + " " + paged.string();
    const std::string asUtf8 = "caf\u00E9 \u20AC.\n\xEF\xBB\xBF\u00E9\n";
    const std::string asCodePage = "caf\xE9 \x80.\n";
    EXPECT_EQ(run("--keep extended " + files).out, asUtf8 + asCodePage);
    EXPECT_EQ(run("--keep extended --encoding=auto " + files).out, asUtf8 + asCodePage);
    // The same bytes through -o, each file in its own encoding.
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(run("--keep extended -o " + (dir_ / "out").string() + " " + files).status, 0);
    EXPECT_EQ(slurp(dir_ / "out/utf8.txt") + slurp(dir_ / "out/marked.txt") +
                  slurp(dir_ / "out/paged.txt"),
              asUtf8 + asCodePage);

    // Decided at the first byte beyond ASCII, which may come after more than one read.
    const std::string start(1200000, 'y');
    const fs::path late = write("late.txt", start + "\u00E9\U0001F600");
    const fs::path stray = write("stray.txt", start + "\u00E9" + start + "\x81");
    EXPECT_EQ(run("--keep extended " + late.string() + " " + stray.string()).out,
              start + "\u00E9" + start + "\u00E9" + start + "\x81");

    // Standard input cannot be looked at whole: it is in the locale's encoding.
    EXPECT_EQ(run("--keep extended", "\u00E9\xE9").out, "\u00E9");
    environment_ = "LC_ALL=de_DE.ISO-8859-1";
    EXPECT_EQ(run("--keep extended", "\u00E9\xE9").out, "\u00E9\xE9");

    // The switch, and the option over it, make every input code page text or UTF-8.
    environment_ = "TESSALINE_ENCODING=codepage";
    const std::string allBytes = "caf\u00E9 \U0001F600\u20AC.\n\xEF\xBB\xBF\u00E9\u6771\n";
    EXPECT_EQ(run("--keep extended " + files).out, allBytes + asCodePage);
    ASSERT_EQ(run("--keep extended -o " + (dir_ / "out").string() + " " + utf8.string()).status, 0);
    EXPECT_EQ(slurp(dir_ / "out/utf8.txt"), "caf\u00E9 \U0001F600\u20AC.\n");
    for (const char* utf8Option : {"--encoding utf-8", "--utf8", "-u"}) {
        EXPECT_EQ(run(std::string("--keep extended ") + utf8Option + " " + files).out,
                  asUtf8 + "caf .\n")
            << utf8Option;
    }
    EXPECT_EQ(run("--keep extended --encoding codepage " + utf8.string()).out,
              "caf\u00E9 \U0001F600\u20AC.\n");
    environment_ = "TESSALINE_ENCODING=nonsense";
    const Result warned = run("--keep extended " + utf8.string());
    EXPECT_EQ(warned.out, "caf\u00E9 \u20AC.\n");
    EXPECT_NE(warned.err.find("TESSALINE_ENCODING=nonsense"), std::string::npos) << warned.err;
}

TEST_F(Cli, CleansEachFileInTurnAndGoesOnPastUnreadableOnes) {
    const fs::path first = write("first.txt", "one\t1\n");
    const fs::path locked = write("locked.txt", "secret");
    ::chmod(locked.c_str(), 0);
    const bool root = ::geteuid() == 0;
    const fs::path second = write("second.txt", "two\x01\n");
    Result result = run(first.string() + " " + (dir_ / "missing.txt").string() + " " +
                            locked.string() + " - " + second.string(),
                        "stdin\x02\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, root ? "one1\nsecretstdin\ntwo\n" : "one1\nstdin\ntwo\n");
    EXPECT_NE(result.err.find("missing.txt: No such file or directory"), std::string::npos)
        << result.err;
    if (!root) {
        EXPECT_NE(result.err.find("locked.txt: Permission denied"), std::string::npos)
            << result.err;
    }
}

TEST_F(Cli, RejectsBadUsageWithStatusTwo) {
    // One line saying what is wrong, then where to look, as GNU tools do; never the whole help.
    const std::string tryHelp = "Try 'tessaline-cli --help' for more information.\n";
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"--keep latin", "invalid argument 'latin' for '--keep'"},
        {"--codepage 65001", "invalid code page '65001'"},
        {"--codepage 4294968548", "invalid code page '4294968548'"},
        {"--codepage -1252", "invalid code page '-1252'"},
        {"--codepage", "option '--codepage' requires an argument"},
        {"--frobnicate", "unrecognized option '--frobnicate'"},
        {"--encoding latin1", "invalid argument 'latin1' for '--encoding'"},
        {"-Z", "invalid option -- 'Z'"},
        {"-j 0", "invalid number of jobs '0'"},
        {"--jobs=many", "invalid number of jobs 'many'"},
    };
    for (const auto& c : cases) {
        Result result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        const std::size_t firstLineEnd = result.err.find('\n');
        EXPECT_EQ(result.err.rfind("tessaline-cli: " + std::string(c.says), 0), 0u) << result.err;
        EXPECT_EQ(result.err.substr(firstLineEnd + 1), tryHelp) << result.err;
        EXPECT_TRUE(result.out.empty()) << c.arguments;
    }
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--utf8"), std::string::npos);
    EXPECT_NE(help.out.find("--encoding=auto"), std::string::npos);
    EXPECT_NE(help.out.find("Standard input"), std::string::npos);
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tessaline-cli (Tessaline) ", 0), 0u) << version.out;
}

TEST_F(Cli, WarnsOnceAboutAnUnusableCodePageSetting) {
    const std::string command = "TESSALINE_CODEPAGE=12345 LC_ALL=el_GR.UTF-8 " +
                                std::string(TESSALINE_CLI_PATH) + " --keep extended </dev/null 2>" +
                                (dir_ / "err").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(slurp(dir_ / "err").find("using code page 1253"), std::string::npos);
}

TEST_F(Cli, ReadsStandardInputFromWhereItStands) {
    const fs::path path = write("offset.txt", "skip\x01 the rest\x02 stays");
    const std::string command = "{ head -c 6 >/dev/null; " + std::string(TESSALINE_CLI_PATH) +
                                " --codepage 1252 >" + (dir_ / "out").string() + "; } <" +
                                path.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(slurp(dir_ / "out"), "the rest stays");
}

TEST_F(Cli, StreamsInputLargerThanItsBuffer) {
    std::string big;
    for (int k = 0; k < 300000; ++k)
        big += "line\t\xE9\r\n";
    const fs::path path = write("big.txt", big);
    Result result = run("--keep extended " + path.string());
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.out.size(), big.size() - 300000);
    EXPECT_EQ(result.out.substr(0, 14), "line\xE9\r\nline\xE9\r\n");
}

// Characters cut by the 512 KiB pieces and the 1 MiB mappings of a regular file, a byte-order
// mark and a malformed byte; and a file that only turns out UTF-8 past its first piece. Standard
// input, read rather than mapped, must give the same bytes.
TEST_F(Cli, Utf8CharactersCutAtPieceAndMappingBoundariesSurvive) {
    const std::size_t piece = std::size_t{512} << 10;
    struct Cut {
        std::size_t at;
        std::string character;  // straddles at
        bool kept;
    };
    const std::vector<Cut> cuts = {{piece, "\u00E9", true},
                                   {2 * piece, "\u20AC", true},
                                   {3 * piece, "\U0001F600", false},
                                   {4 * piece, "\xFF", false},
                                   {5 * piece, "\u00E9", true}};
    for (const bool marked : {true, false}) {
        std::string text = marked ? "\xEF\xBB\xBF" : "";
        std::string expected = text;
        for (const Cut& cut : cuts) {
            if (!marked && cut.character == "\xFF") continue;  // that file stays UTF-8
            const std::string filler(cut.at - 1 - text.size(), 'a');
            text += filler + cut.character;
            expected += filler + (cut.kept ? cut.character : "");
        }
        text += "z\n";
        expected += "z\n";
        const fs::path path = write("cut.txt", text);
        EXPECT_EQ(run("--keep extended " + path.string()).out, expected) << marked;
        EXPECT_EQ(run("--keep extended --utf8 " + path.string()).out, expected) << marked;
        EXPECT_EQ(run("--keep extended --utf8", text).out, expected) << marked;
    }
}

// A file taken for UTF-8 at its first byte beyond ASCII that turns out code page text further on
// (a malformed byte pieces later, in the same piece, a character cut short by the end) gives
// exactly the code page result, whatever standard output is and whatever it held before.
TEST_F(Cli, AFileFoundCodePageTextLateGivesTheCodePageResult) {
    const std::string start(700000, 'a');
    const std::string later(3 << 20, 'b');
    // Every byte is kept as code page text; as UTF-8 the omega would go.
    const std::vector<std::string> texts = {start + "\u03A9" + later + "\xFF.\n",
                                            start + "\u03A9\xFF" + later,
                                            start + "\u03A9" + later + "\xCE"};
    const fs::path utf8 = write("utf8.txt", "\u00E9\n");
    const std::string cli = "env -u TESSALINE_CODEPAGE -u TESSALINE_ENCODING LC_ALL=C.UTF-8 " +
                            std::string(TESSALINE_CLI_PATH) + " --keep extended --codepage 1252 ";
    const fs::path out = dir_ / "out";
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string& text = texts[k];
        const std::string file = write("late.txt", text).string();
        const std::string older = "older output, longer than the new" + std::string(5 << 20, 'o');
        struct Way {
            std::string command;
            std::string expected;
        };
        const std::vector<Way> ways = {
            {"{ printf before; " + cli + file + "; } >" + out.string(), "before" + text},
            {cli + utf8.string() + " " + file + " >" + out.string(), "\u00E9\n" + text},
            {cli + file + " | cat >" + out.string(), text},
            // Written over the start of a longer file, which must keep its end.
            {cli + file + " 1<>" + out.string(), text + older.substr(text.size())}};
        for (const Way& way : ways) {
            write("out", older);
            ASSERT_EQ(std::system(way.command.c_str()), 0) << way.command;
            EXPECT_TRUE(slurp(out) == way.expected) << k << ": " << way.command;
        }
    }
}

}  // namespace

namespace {

class CliBatch : public Cli {};

TEST_F(CliBatch, CleansFilesAndFoldersIntoTheOutputFolder) {
    write("in/a.txt", "caf\xE9\tA\r\n");
    fs::create_directories(dir_ / "in/sub");
    write("in/sub/b.md", "x\x01y");
    write("in/~c.txt", "skipped");
    write("in/.hidden", "skipped too");
    write("loose/~d.txt", "kept\x02");
    fs::create_directories(dir_ / "out");
    write("out/a.txt", "old");
    Result result =
        run("-o " + (dir_ / "out").string() + " " + (dir_ / "in").string() + " " +
            (dir_ / "loose/~d.txt").string() + " " + (dir_ / "in/missing.txt").string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessaline-cli: " + (dir_ / "in/missing.txt").string() +
                              ": No such file or directory\n");
    EXPECT_EQ(slurp(dir_ / "out/a.txt"), "cafA\r\n");
    EXPECT_EQ(slurp(dir_ / "out/b.md"), "xy");
    EXPECT_EQ(slurp(dir_ / "out/~d.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir_ / "out/~c.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "out/.hidden"));

    Result extended = run("--keep extended --ext md --quiet -o " + (dir_ / "out").string() + " " +
                          (dir_ / "in").string());
    EXPECT_EQ(extended.status, 0);
    EXPECT_TRUE(extended.err.empty());
}

TEST_F(CliBatch, GivesTheBytesOfTheTextFilters) {
    std::string bytes;
    for (int k = 0; k < 200000; ++k)
        bytes += static_cast<char>((k * 7919) % 256);
    write("in/all.bin", bytes);
    fs::create_directories(dir_ / "out");
    for (const char* keep : {"ascii", "extended"}) {
        ASSERT_EQ(run(std::string("--keep ") + keep + " --codepage 1253 -o " +
                      (dir_ / "out").string() + " " + (dir_ / "in/all.bin").string())
                      .status,
                  0);
        const Result streamed = run(std::string("--keep ") + keep + " --codepage 1253 " +
                                    (dir_ / "in/all.bin").string());
        EXPECT_EQ(slurp(dir_ / "out/all.bin"), streamed.out) << keep;
        std::string expected;
        for (char ch : bytes) {
            const unsigned char byte = static_cast<unsigned char>(ch);
            const bool kept = byte == 10 || byte == 13 || (byte >= 32 && byte <= 126) ||
                              (std::string(keep) == "extended" && byte >= 128);
            if (kept) expected += ch;
        }
        EXPECT_EQ(streamed.out, expected) << keep;
    }
}

TEST_F(CliBatch, AnOutputFolderThatIsNotOneIsBadUsage) {
    write("in/a.txt", "a");
    Result result = run("-o " + (dir_ / "nowhere").string() + " " + (dir_ / "in/a.txt").string());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "tessaline-cli: " + (dir_ / "nowhere").string() + ": No such file or directory\n");
    EXPECT_EQ(run("-o " + (dir_ / "in/a.txt").string() + " " + (dir_ / "in/a.txt").string()).err,
              "tessaline-cli: " + (dir_ / "in/a.txt").string() + ": Not a directory\n");
    EXPECT_EQ(run("-o " + dir_.string()).status, 2);
    EXPECT_EQ(run("--encoding latin1 -o " + dir_.string() + " x").status, 2);
    EXPECT_EQ(run("--ext txt").status, 2);
    EXPECT_EQ(run("-j 2").status, 2);
}

// Workers at once write exactly what one worker writes, and report in list order, also where
// items meet on disk: the same output name twice, a source that is an item's output (by name and
// through a link in the output folder), a source cleaned in place.
TEST_F(CliBatch, WorkersWriteAndReportWhatOneWorkerDoes) {
    const fs::path work = dir_ / "work";
    const auto setUp = [&] {
        fs::remove_all(work);
        std::string list;
        for (int k = 0; k < 24; ++k) {
            std::string text;
            for (int line = 0; line < (k % 6 == 3 ? 60000 - k * 2000 : (k % 5) * 20000 + 1); ++line)
                text += "file " + std::to_string(k) + "\t\xE9\r\n";
            const std::string number = std::to_string(k);
            const std::string name = k % 6 == 3 ? std::string("same.txt") : "f" + number + ".txt";
            const fs::path folder = work / ("in" + std::to_string(k % 3));
            write(fs::relative(folder / name, dir_).string(), text);
            list.append(" ").append((folder / name).string());
            if (k % 7 == 2) list.append(" ").append((work / ("gone" + number + ".txt")).string());
        }
        // Enough small files that workers take runs of several items at a time, with failures
        // among them.
        for (int k = 0; k < 300; ++k) {
            const std::string name = "small" + std::to_string(k) + ".txt";
            if (k % 37 != 5) write("work/in3/" + name, "smallé " + std::to_string(k));
            list.append(" ").append((work / "in3" / name).string());
        }
        // The earlier of two items that meet is the larger, so that it would finish last.
        std::string old;
        std::string zed;
        for (int k = 0; k < 1000000; ++k) {
            old += "old\x01";
            zed += "zed\x04";
        }
        write("work/out/x.txt", old);
        write("work/in0/x.txt", "new\x02");
        write("work/in1/other.txt", "other\x03");
        write("work/in2/z.txt", zed);
        fs::create_symlink(work / "in1/other.txt", work / "out/z.txt");
        write("work/in0/dup.txt", zed);
        write("work/in1/dup.txt", "late\x05");
        return list + " " + (work / "out/x.txt").string() + " " + (work / "in0/x.txt").string() +
               " " + (work / "in2/z.txt").string() + " " + (work / "in1/other.txt").string() + " " +
               (work / "in0/dup.txt").string() + " " + (work / "in1/dup.txt").string();
    };
    const auto contents = [](const fs::path& root) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_symlink()) {
                files[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_regular_file()) {
                // Short files as they are, long ones by size and hash, to keep reports short.
                const std::string bytes = slurp(entry.path());
                files[entry.path().string()] =
                    bytes.size() < 64 ? bytes
                                      : std::to_string(bytes.size()) + " bytes, hash " +
                                            std::to_string(std::hash<std::string>{}(bytes));
            }
        }
        return files;
    };
    const std::string list = setUp();
    const Result one = run("-j 1 -o " + (work / "out").string() + list);
    const auto expected = contents(work);
    EXPECT_EQ(one.status, 1);
    // One worker: the source in the output folder is cleaned in place and not cleaned over by
    // the later file of its name, nor through the link; a later file of a name replaces the
    // output of an earlier one, also when that is the larger and started just before.
    EXPECT_EQ(expected.at((work / "out/x.txt").string()).rfind("3000000 bytes", 0), 0u);
    EXPECT_EQ(expected.at((work / "out/other.txt").string()), "other");
    EXPECT_EQ(expected.at((work / "out/same.txt").string()).rfind("162000 bytes", 0), 0u);
    EXPECT_EQ(expected.at((work / "out/dup.txt").string()), "late");
    EXPECT_NE(one.err.find("gone2.txt: No such file or directory\ntessaline-cli: "),
              std::string::npos)
        << one.err;
    EXPECT_NE(one.err.find("is not cleaned over it"), std::string::npos) << one.err;
    for (int round = 0; round < 3; ++round) {
        setUp();
        const Result many = run("-j 4 -o " + (work / "out").string() + list);
        EXPECT_EQ(many.status, 1);
        EXPECT_EQ(many.err, one.err);
        const auto written = contents(work);
        EXPECT_EQ(written.size(), expected.size());
        for (const auto& [path, bytes] : expected) {
            const auto found = written.find(path);
            EXPECT_TRUE(found != written.end() && found->second == bytes) << path;
        }
    }
}

// A path for the shell: none of ours holds a single quote.
std::string Q(const fs::path& path) {
    std::string quoted = path.string();
    quoted.insert(quoted.begin(), '\'');
    quoted.push_back('\'');
    return quoted;
}

TEST_F(CliBatch, NeverCleansOneListedFileOverAnother) {
    // In place (-o src src): src/a.txt must not be replaced by the cleaned src/sub/a.txt, whether
    // it was read already or still waits on the list.
    const fs::path src = dir_ / "src";
    const struct {
        std::string arguments;
    } orders[] = {{Q(src)}, {Q(src / "sub/a.txt") + " " + Q(src / "a.txt")}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.arguments);
        write("src/a.txt", "top\t\xE9");
        write("src/sub/a.txt", "below\t");
        const Result result = run("-o " + Q(src) + " " + order.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(slurp(src / "a.txt"), "top");
        EXPECT_EQ(slurp(src / "sub/a.txt"), "below\t");
        EXPECT_EQ(result.err, "tessaline-cli: " + (src / "sub/a.txt").string() +
                                  ": File already exists: " + (src / "a.txt").string() +
                                  " is a listed file; " + (src / "sub/a.txt").string() +
                                  " is not cleaned over it\n");
    }
    // --tree keeps every file in its own folder: each is cleaned in place.
    write("src/a.txt", "top\t\xE9");
    const Result tree = run("--tree -o " + Q(src) + " " + Q(src));
    EXPECT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(slurp(src / "a.txt"), "top");
    EXPECT_EQ(slurp(src / "sub/a.txt"), "below");
    EXPECT_TRUE(TempDir::Leftovers(src).empty());
}

TEST_F(CliBatch, TwoFilesOfOneNameAreSaidAndTreeKeepsThemApart) {
    write("in/a/x.txt", "first\t");
    write("in/b/x.txt", "second\t");
    write("in/c/x.txt", "third\t");
    write("out/x.txt", "an output of an earlier run");
    const Result flat = run("-o " + Q(dir_ / "out") + " " + Q(dir_ / "in"));
    EXPECT_EQ(flat.status, 1);
    EXPECT_EQ(slurp(dir_ / "out/x.txt"), "third");  // the later one wins, as in the window
    const auto says = [&](const std::string& earlier, const std::string& later) {
        return "tessaline-cli: " + (dir_ / later).string() +
               ": File already exists: " + (dir_ / "out/x.txt").string() + ", the output of " +
               (dir_ / earlier).string() + ", is replaced by that of " + (dir_ / later).string() +
               "\n";
    };
    EXPECT_EQ(flat.err, says("in/a/x.txt", "in/b/x.txt") + says("in/b/x.txt", "in/c/x.txt"));

    fs::create_directories(dir_ / "tree");
    const Result tree = run("--tree -o " + Q(dir_ / "tree") + " " + Q(dir_ / "in"));
    EXPECT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(slurp(dir_ / "tree/a/x.txt"), "first");
    EXPECT_EQ(slurp(dir_ / "tree/b/x.txt"), "second");
    EXPECT_EQ(slurp(dir_ / "tree/c/x.txt"), "third");
    EXPECT_EQ(run("--tree").status, 2);  // --tree goes with -o
}

TEST_F(CliBatch, ReadsAndReplacesOnlyRegularFilesAndNeverBlocks) {
    write("in/a.txt", "a\t");
    write("in/b.txt", "b\t");
    ASSERT_EQ(::mkfifo((dir_ / "in/pipe.txt").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", dir_ / "in/zero.txt");
    const bool devices =
        ::mknod((dir_ / "in/null.txt").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(::mkfifo((dir_ / "out/b.txt").c_str(), 0666), 0);  // an output that is a pipe
    const std::string guard = "timeout 60";                      // a hang fails, never stalls

    // A folder lists its regular files only.
    const Result walked = run("-o " + Q(dir_ / "out") + " " + Q(dir_ / "in"), "", guard);
    EXPECT_EQ(walked.status, 1);
    EXPECT_EQ(slurp(dir_ / "out/a.txt"), "a");
    EXPECT_EQ(walked.err, "tessaline-cli: " + (dir_ / "in/b.txt").string() +
                              ": Path/File access error: " + (dir_ / "out/b.txt").string() +
                              " is a named pipe, not a regular file\n");
    EXPECT_TRUE(fs::is_fifo(dir_ / "out/b.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "out/pipe.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "out/zero.txt"));

    // Named one by one, each is refused with its reason and the run goes on.
    std::string named;
    for (const char* name : {"pipe.txt", "zero.txt", "null.txt", "a.txt"}) {
        if (std::string(name) != "null.txt" || devices) named += " " + Q(dir_ / "in" / name);
    }
    const Result byName = run("-o " + Q(dir_ / "out") + named, "", guard);
    EXPECT_EQ(byName.status, 1);
    EXPECT_NE(byName.err.find("in/pipe.txt: Path/File access error: a named pipe"),
              std::string::npos);
    EXPECT_NE(byName.err.find("in/zero.txt: Path/File access error: a character device"),
              std::string::npos);
    EXPECT_EQ(slurp(dir_ / "out/a.txt"), "a");
    EXPECT_TRUE(TempDir::Leftovers(dir_ / "out").empty());
}

TEST_F(Cli, RefusesAnInputThatIsItsOwnOutput) {
    const fs::path file = write("f.txt", "text\t");
    const std::string command = "timeout 60 " + std::string(TESSALINE_CLI_PATH) + " " + Q(file) +
                                " >>" + Q(file) + " 2>" + Q(dir_ / "err");
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    EXPECT_EQ(slurp(file), "text\t");
    EXPECT_EQ(slurp(dir_ / "err"),
              "tessaline-cli: " + file.string() + ": input file is output file\n");
}

TEST_F(CliBatch, CleansEveryNameUnderItsOwnBytes) {
    // Names that are no UTF-8, names no code page holds, "?" and control characters, a path far
    // beyond 260 characters: each is cleaned into a file of its very name.
    const std::string deep =
        std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
    const std::vector<std::pair<std::string, std::string>> files = {
        {"x\xFF.txt", "ff\t"},
        {"x\xEF\xBF\xBD.txt", "replacement\t"},
        {"\xE4\xB8\xAD\xE6\x96\x87/cjk.txt", "cjk\t"},
        {"\xCE\xA9?/greek.txt", "greek\t"},
        {"tab\there/control.txt", "control\t"},
        {deep + "/deep.txt", "deep\t"},
    };
    for (const auto& [name, content] : files)
        write("in/" + name, content);
    const fs::path out = dir_ / "out\xFF";
    fs::create_directories(out);
    const Result result = run("-o " + Q(out) + " " + Q(dir_ / "in") + " " + Q(dir_ / "y\xFF.txt"));
    EXPECT_EQ(result.status, 1);
    // Error lines show the bytes that are no character readably.
    EXPECT_EQ(result.err,
              "tessaline-cli: " + dir_.string() + "/y\\xFF.txt: No such file or directory\n");
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(slurp(out / fs::path(name).filename()), content.substr(0, content.size() - 1));
    }
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(out))
        written += entry.is_regular_file();
    EXPECT_EQ(written, files.size());
}

TEST_F(CliBatch, APathBeyondTheSystemsLimitIsSaid) {
    // Folders of 200 bytes, 22 deep: more than 4,096 bytes, which no call can reach whole.
    write("in/top.txt", "top\t");
    int fd = ::open((dir_ / "in").c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(200, 'n');
    for (int level = 0; level < 22 && fd >= 0; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);
    fs::create_directories(dir_ / "out");
    const Result result = run("-o " + Q(dir_ / "out") + " " + Q(dir_ / "in"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(": Bad file name or number: the name or path is longer than this "
                              "system allows"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(slurp(dir_ / "out/top.txt"), "top");
    ASSERT_EQ(std::system(("rm -rf " + Q(dir_ / "in")).c_str()), 0);
}

TEST_F(CliBatch, AFolderThatCannotBeReadIsSaid) {
    // As find does: one line and exit status 1; the other files are still cleaned.
    if (::geteuid() == 0 && !tessaline::testing::ReachableByAnyone(TESSALINE_CLI_PATH))
        GTEST_SKIP() << "the user nobody cannot reach " << TESSALINE_CLI_PATH << "; skipped";
    write("in/ok.txt", "ok\t");
    write("in/locked/hidden-away.txt", "x");
    ::chmod((dir_ / "in/locked").c_str(), 0700);
    fs::create_directories(dir_ / "out");
    if (::geteuid() == 0) {
        ::chown((dir_ / "out").c_str(), tessaline::testing::kNobody, tessaline::testing::kNobody);
    } else {
        ::chmod((dir_ / "in/locked").c_str(), 0);
    }
    const Result result = run("-o " + Q(dir_ / "out") + " " + Q(dir_ / "in"), "",
                              ::geteuid() == 0 ? tessaline::testing::kAsNobody : "");
    ::chmod((dir_ / "in/locked").c_str(), 0700);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "tessaline-cli: " + (dir_ / "in/locked").string() + "/: Permission denied\n");
    EXPECT_EQ(slurp(dir_ / "out/ok.txt"), "ok");
}

TEST_F(CliBatch, AnInterruptedRunLeavesNoHiddenFileBehind) {
    // A sparse file of 16 GiB keeps the run busy long enough to be interrupted.
    const fs::path huge = dir_ / "in/huge.txt";
    write("in/huge.txt", "");
    fs::resize_file(huge, std::uintmax_t(16) << 30);
    fs::create_directories(dir_ / "out");
    // A new output is written without a name; one that replaces a file, under a hidden name.
    for (const auto& [signal, replacing] :
         {std::pair{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}, {SIGTERM, true}}) {
        SCOPED_TRACE(testing::Message() << signal << (replacing ? " replacing" : " new"));
        if (replacing) write("out/huge.txt", "old");
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults,
                  signal);  // as a terminal's Ctrl+C finds it, even from a background job
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const std::string out = (dir_ / "out").string();
        const std::string source = huge.string();
        char* argv[] = {const_cast<char*>(TESSALINE_CLI_PATH),
                        const_cast<char*>("-q"),
                        const_cast<char*>("-o"),
                        const_cast<char*>(out.c_str()),
                        const_cast<char*>(source.c_str()),
                        nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, TESSALINE_CLI_PATH, nullptr, &attributes, argv, environ), 0);
        posix_spawnattr_destroy(&attributes);
        // Wait until the run has a file open in the output folder, named or not, then
        // interrupt it.
        const auto writing = [&] {
            std::error_code error;
            for (const auto& fd :
                 fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
                const std::string target = fs::read_symlink(fd.path(), error).string();
                if (target.rfind(out + "/", 0) == 0) return true;
            }
            return false;
        };
        for (int k = 0; k < 500 && !writing(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(writing()) << "the run never started writing";
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_TRUE(TempDir::Leftovers(dir_ / "out").empty());
        if (replacing) {
            EXPECT_EQ(TempDir::read(dir_ / "out/huge.txt"), "old");
        } else {
            EXPECT_TRUE(fs::is_empty(dir_ / "out"));
        }
    }
}

TEST_F(CliBatch, AnOutputIsNoMoreReadableThanItsSource) {
    ::chmod(write("in/secret.txt", "s").c_str(), 0600);
    ::chmod(write("in/shared.txt", "s").c_str(), 0664);
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(run("-o " + Q(dir_ / "out") + " " + Q(dir_ / "in"), "", "umask 022;").status, 0);
    EXPECT_EQ(fs::status(dir_ / "out/secret.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir_ / "out/shared.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(CliBatch, WalksFileSystemsMountedBelow) {
    // Two file systems of one kind number their folders alike: each is walked all the same.
    write("in/top.txt", "top\t");
    for (const char* mount : {"in/one", "in/two"}) {
        fs::create_directories(dir_ / mount);
        if (::mount("tessaline-test", (dir_ / mount).c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "no tmpfs to mount (needs root)";
        write(std::string(mount) + "/a/b/" + fs::path(mount).filename().string() + ".txt",
              "inside\t");
        fs::create_directory_symlink("..", dir_ / mount / "a/b/loop");
    }
    fs::create_directories(dir_ / "out");
    const Result result = run("-o " + Q(dir_ / "out") + " " + Q(dir_ / "in"), "", "timeout 60");
    for (const char* mount : {"in/one", "in/two"})
        ::umount2((dir_ / mount).c_str(), MNT_DETACH);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(slurp(dir_ / "out/one.txt"), "inside");
    EXPECT_EQ(slurp(dir_ / "out/two.txt"), "inside");
}

}  // namespace
