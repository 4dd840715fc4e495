/*
 * Converts between the byte paths the system uses and the UTF-16 text the program holds them in,
 * shows such paths in messages, and turns errno values met on a path into Failure objects.
 * NativePath and ShownPath both walk the text and take a lone low surrogate from U+DC80 to U+DCFF
 * as one raw byte. The failure functions choose their error and description from the errno, from a
 * stat of the path's folder, or from the mode bits.
 */
#include "files/native_path.h"

#include <sys/stat.h>

#include <cerrno>

#include "shell/unicode.h"

namespace tessaline {
namespace {

constexpr char16_t kEscapedByteFirst = 0xDC80;
constexpr char16_t kEscapedByteLast = 0xDCFF;

bool IsEscapedByte(std::u16string_view path, std::size_t i) {
    const char16_t ch = path[i];
    if (ch < kEscapedByteFirst || ch > kEscapedByteLast) return false;
    // A low surrogate right after a high one is the second half of a real character, not an
    // escaped byte.
    return i == 0 || path[i - 1] < 0xD800 || path[i - 1] > 0xDBFF;  // not half of a pair
}

}  // namespace

std::u16string PathFromNative(std::string_view bytes) {
    return Utf16FromUtf8KeepingBytes(bytes);
}

void AppendPathFromNative(std::u16string& path, std::string_view bytes) {
    AppendUtf16FromUtf8KeepingBytes(path, bytes);
}

std::string NativePath(std::u16string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Units below 0x80 are passed over at once, and the runs between escaped bytes are
        // converted whole.
        if (path[i] < 0x80 || !IsEscapedByte(path, i)) continue;
        out += Utf8FromUtf16(path.substr(start, i - start));
        // Example: U+DCE9 less 0xDC00 gives the byte 0xE9.
        out += static_cast<char>(path[i] - 0xDC00);
        start = i + 1;
    }
    // With no escaped byte at all, the whole path goes through one conversion and out is left
    // unused.
    if (start == 0) return Utf8FromUtf16(path);
    out += Utf8FromUtf16(path.substr(start));
    return out;
}

std::u16string ShownPath(std::u16string_view path) {
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t ch = path[i];
        int byte = -1;
        if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) byte = ch;
        // Example: a tab becomes \x09, and U+DCE9 becomes \xE9, the byte it stands for; byte >> 4
        // picks the first hex digit and byte & 15 the second.
        if (IsEscapedByte(path, i)) byte = ch - 0xDC00;
        if (byte < 0) {
            out += ch;
            continue;
        }
        out += u"\\x";
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

std::string ShownPathUtf8(std::u16string_view path) {
    return Utf8FromUtf16(ShownPath(path));
}

Failure FailureForPath(int error, std::u16string_view path) {
    if (error == ENAMETOOLONG) {
        return Failure(kBadFileNameOrNumber, DescriptionOf(kBadFileNameOrNumber) +
                                                 u": the name or path is longer than this "
                                                 u"system allows (255 bytes a name, 4,096 a path)");
    }
    if (error == ENOENT) {
        std::string native = NativePath(path);
        const std::size_t slash = native.rfind('/');
        // Example: "a/b/c.txt" checks "a/b/", "/x" checks "/", and a bare name checks the current
        // folder.
        std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
        struct stat info {};
        // The second argument is true when that folder is missing or is not a folder, which turns
        // "File not found" into "Path not found".
        const bool folderExists = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        return FailureFromErrno(error, !folderExists);
    }
    return FailureFromErrno(error);
}

Failure NotARegularFile(unsigned mode, std::u16string_view path) {
    // A folder gets the system's own EISDIR failure; every other kind gets a description that
    // names what was found.
    if (S_ISDIR(mode)) return Failure(kPathFileAccessError).fromSystemError(EISDIR);
    const char16_t* what = S_ISFIFO(mode)   ? u"a named pipe"
                           : S_ISCHR(mode)  ? u"a character device"
                           : S_ISBLK(mode)  ? u"a block device"
                           : S_ISSOCK(mode) ? u"a socket"
                                            : u"no regular file";
    std::u16string description = DescriptionOf(kPathFileAccessError) + u": ";
    if (!path.empty()) description += ShownPath(path) + u" is ";
    return Failure(kPathFileAccessError, description + what + u", not a regular file");
}

}  // namespace tessaline
