#pragma once

#include <string>
#include <string_view>

#include "shell/failure.h"

namespace tessaline {

// Program paths are UTF-16 text; the file system takes the UTF-8 bytes of it.
std::string NativePath(std::u16string_view path);

// The failure for an errno met on a path: a missing file is "File not found" when its folder
// exists and "Path not found" when it does not.
Failure FailureForPath(int error, std::u16string_view path);

}  // namespace tessaline
