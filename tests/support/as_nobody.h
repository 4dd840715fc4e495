#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace tessaline::testing {

// The unprivileged user that permission tests run as: the superuser passes over every
// permission, so a test of one must not run as root.
inline constexpr const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
inline constexpr uid_t kNobody = 65534;

// True when any user may reach and run the file: every folder on its way searchable by others.
inline bool ReachableByAnyone(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
    for (std::filesystem::path folder = file.parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
        if (folder == folder.root_path()) break;
    }
    return true;
}

// Runs the body of the calling test as the user nobody. Run as root, it makes a folder owned by
// nobody, lets prepare() fill it (still as root, so it can hand files to other owners), runs this
// very test again in a new process under setpriv with that folder, expects that run to pass and
// removes the folder; runsHere() is then false and the caller returns. In that second run, or
// when the tests are not run as root at all, runsHere() is true and the body goes on with
// folder(), prepared by the first run (or, not as root, by prepare() here).
class AsNobody {
public:
    explicit AsNobody(const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        namespace fs = std::filesystem;
        if (const char* given = std::getenv("TESSALINE_NOBODY_FOLDER")) {
            folder_ = given;
            return;
        }
        static int counter = 0;
        folder_ = fs::temp_directory_path() / ("tessaline-nobody-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(counter++));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        owned_ = true;
        if (::geteuid() == 0 && ::chown(folder_.c_str(), kNobody, kNobody) != 0)
            ADD_FAILURE() << "cannot hand the test folder to nobody";
        if (prepare) prepare(folder_);
        if (::geteuid() != 0) return;

        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        char self[PATH_MAX] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            ADD_FAILURE() << "cannot find the test program";
            return;
        }
        runsHere_ = false;
        if (!ReachableByAnyone(std::string(self, length))) {
            SkipTest(std::string("the user nobody cannot reach ") + self + "; skipped");
            return;
        }
        const std::string command = "TESSALINE_NOBODY_FOLDER='" + folder_.string() + "' " +
                                    kAsNobody + "'" + std::string(self, length) +
                                    "' --gtest_filter='" + test->test_suite_name() + "." +
                                    test->name() + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the run as nobody failed (its output is above)";
    }
    ~AsNobody() {
        if (!owned_) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

    bool runsHere() const { return runsHere_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    static void SkipTest(const std::string& why) { GTEST_SKIP() << why; }

    std::filesystem::path folder_;
    bool owned_ = false;
    bool runsHere_ = true;
};

}  // namespace tessaline::testing
