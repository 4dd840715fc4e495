#include "shell/app_folder.h"

#include <unistd.h>

#include <climits>

#include "shell/unicode.h"

namespace tessaline {

std::u16string ApplicationFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return u".";
    std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path.resize(slash == 0 ? 1 : slash);
    return Utf16FromUtf8(path);
}

}  // namespace tessaline
