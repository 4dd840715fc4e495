// A scratch folder and the real tessaline-cli binary run through the shell.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli_test {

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
    // the code page and the encodings do not follow the machine's (environment_ adds to it). A
    // prefix such as setpriv's runs it as another user.
    Result run(const std::string& arguments, const std::string& input = "",
               const std::string& prefix = "") {
        const fs::path in = write("stdin.bin", input);
        const fs::path out = dir_ / "stdout.bin";
        const fs::path err = dir_ / "stderr.txt";
        const std::string command =
            prefix + " env -u TESSALINE_CODEPAGE -u TESSALINE_ENCODING LC_ALL=C.UTF-8 " +
            environment_ + " " + std::string(TESSALINE_CLI_PATH) + " " + arguments + " <" +
            in.string() + " >" + out.string() + " 2>" + err.string();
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

}  // namespace cli_test
