// Runs the real tessaline-cli binary on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
    // the code page and the encodings do not follow the machine's (environment_ adds to it).
    Result run(const std::string& arguments, const std::string& input = "") {
        const fs::path in = write("stdin.bin", input);
        const fs::path out = dir_ / "stdout.bin";
        const fs::path err = dir_ / "stderr.txt";
        const std::string command =
            "env -u TESSALINE_CODEPAGE -u TESSALINE_ENCODING LC_ALL=C.UTF-8 " + environment_ + " " +
            std::string(TESSALINE_CLI_PATH) + " " + arguments + " <" + in.string() + " >" +
            out.string() + " 2>" + err.string();
        Result result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    fs::path dir_;
    std::string environment_;
};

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
        {"--encoding latin1", "invalid argument 'latin1' for '--encoding'"},
        {"-Z", "invalid option -- 'Z'"},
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
    EXPECT_EQ(run("--encoding latin1 -o " + dir_.string() + " x").status, 2);
    EXPECT_EQ(run("--ext txt").status, 2);
}

}  // namespace
