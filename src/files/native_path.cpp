#include "files/native_path.h"

#include <sys/stat.h>

#include <cerrno>

#include "shell/unicode.h"

namespace tessaline {

std::string NativePath(std::u16string_view path) {
    return Utf8FromUtf16(path);
}

Failure FailureForPath(int error, std::u16string_view path) {
    if (error == ENOENT) {
        std::string native = NativePath(path);
        const std::size_t slash = native.rfind('/');
        std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
        struct stat info {};
        const bool folderExists = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        return FailureFromErrno(error, !folderExists);
    }
    return FailureFromErrno(error);
}

}  // namespace tessaline
