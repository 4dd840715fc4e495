/*
 * Finds the folder of the program's data files. It reads the executable's path from /proc and
 * hands that file's folder to ApplicationFolderFor, which prefers a Samples folder beside it, then
 * the installed share folder.
 */
#include "shell/app_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "files/native_path.h"

namespace tessaline {
namespace {

bool IsFolderPath(const std::u16string& path) {
    struct stat info {};
    return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// For "/usr/bin" without a Samples subfolder, the cut at the last slash gives "/usr", and its
// share folder is tried next; when neither exists, the executable folder is returned anyway.
std::u16string ApplicationFolderFor(std::u16string_view executableFolder) {
    const std::u16string beside(executableFolder);
    if (IsFolderPath(beside + u"/Samples")) return beside;
    const std::size_t slash = beside.rfind(u'/');
    if (slash != std::u16string::npos) {
        const std::u16string installed = beside.substr(0, slash) + u"/share/tessaline";
        if (IsFolderPath(installed)) return installed;
    }
    return beside;
}

std::u16string ApplicationFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return u".";
    std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    // A slash at index 0 means the executable lies in the root folder, so "/" is kept instead of
    // an empty path.
    path.resize(slash == 0 ? 1 : slash);
    return ApplicationFolderFor(PathFromNative(path));  // its very bytes
}

}  // namespace tessaline
