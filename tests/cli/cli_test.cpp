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
    for (const char* arguments :
         {"--keep latin", "--codepage 65001", "--codepage", "--frobnicate"}) {
        Result result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_NE(result.err.find("Usage: tessaline-cli"), std::string::npos) << arguments;
        EXPECT_TRUE(result.out.empty()) << arguments;
    }
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--utf8"), std::string::npos);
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
