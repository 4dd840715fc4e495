#pragma once

#include <string>
#include <string_view>

#include "shell/failure.h"

namespace tessaline {

// A file name on this system is bytes. The program holds a path as UTF-16 text: well-formed
// UTF-8 as its characters, and each byte that is no part of a well-formed character as the lone
// low surrogate U+DC80 to U+DCFF (which well-formed UTF-8 never yields), so every path goes back
// to the very bytes it came from.
std::u16string PathFromNative(std::string_view bytes);
// The same, added at the end of path.
void AppendPathFromNative(std::u16string& path, std::string_view bytes);
// The bytes of a path held as text: the inverse of PathFromNative.
std::string NativePath(std::u16string_view path);

// A path as a person can read it in a message, a list or an error line: each byte that is no
// part of a character and each control character (codes below 32, 127 to 159) shown as \xHH.
std::u16string ShownPath(std::u16string_view path);
// The same as UTF-8, for a terminal.
std::string ShownPathUtf8(std::u16string_view path);

// The failure for an errno met on a path: a missing file is "File not found" when its folder
// exists and "Path not found" when it does not.
Failure FailureForPath(int error, std::u16string_view path);

// The failure for something that is there but is no regular file (a folder, a named pipe, a
// device, a socket): only regular files are read or replaced. The path is named when given.
Failure NotARegularFile(unsigned mode, std::u16string_view path = {});

}  // namespace tessaline
