// Runs the real tessaline-cli binary on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tessaline-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the tool through the shell with stdin from a file; the environment is pinned so that
    // the code page does not follow the machine's locale.
    Result run(const std::string& arguments, const std::string& input = "") {
        const fs::path in = write("stdin.bin", input);
        const fs::path out = dir_ / "stdout.bin";
        const fs::path err = dir_ / "stderr.txt";
        const std::string command = "env -u TESSALINE_CODEPAGE LC_ALL=C.UTF-8 " +
                                    std::string(TESSALINE_CLI_PATH) + " " + arguments + " <" +
                                    in.string() + " >" + out.string() + " 2>" + err.string();
        Result result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    fs::path dir_;
};

TEST_F(Cli, CleansStandardInputInTheCodePage) {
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
    EXPECT_NE(result.err.find("missing.txt: File not found"), std::string::npos) << result.err;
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
    EXPECT_EQ(result.err,
              "tessaline-cli: " + (dir_ / "in/missing.txt").string() + ": File not found\n");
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
    EXPECT_NE(result.err.find("Folder does not exist. Please select another folder."),
              std::string::npos);
    EXPECT_EQ(run("-o " + dir_.string()).status, 2);
    EXPECT_EQ(run("--utf8 -o " + dir_.string() + " x").status, 2);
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
        return list + " " + (work / "out/x.txt").string() + " " + (work / "in0/x.txt").string() +
               " " + (work / "in2/z.txt").string() + " " + (work / "in1/other.txt").string();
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
    EXPECT_EQ(expected.at((work / "out/x.txt").string()), "new");
    EXPECT_EQ(expected.at((work / "out/other.txt").string()),
              contents(work / "in1").at((work / "in1/other.txt").string()));
    EXPECT_NE(expected.at((work / "out/other.txt").string()), "other");
    EXPECT_NE(one.err.find("gone2.txt: File not found\ntessaline-cli: "), std::string::npos)
        << one.err;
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

}  // namespace
