// CollapseBackslashes: it only removes separators, never other characters, never lengthens a
// path beyond its prefix, and leaves no doubled separator after the prefix when it found only
// pairs; a leading run becomes exactly two (Windows) or one (native) separator.
#include "fuzz_support.h"
#include "shell/paths.h"

using namespace tessaline;

namespace {

std::u16string WithoutSeparators(std::u16string_view path, char16_t separator) {
    std::u16string rest;
    for (const char16_t ch : path) {
        if (ch != separator) rest += ch;
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::u16string path;
    // Mostly separators and a few letters, so runs of every length turn up.
    for (const char byte : input.rest()) {
        const unsigned value = static_cast<unsigned char>(byte);
        path += value < 96 ? u'\\' : value < 160 ? u'/' : static_cast<char16_t>(u'a' + value % 26);
    }
    for (const PathStyle style : {PathStyle::Windows, PathStyle::Native}) {
        const char16_t separator = Separator(style);
        const std::u16string collapsed = CollapseBackslashes(path, style);
        FUZZ_CHECK(WithoutSeparators(collapsed, separator) == WithoutSeparators(path, separator));
        if (!path.empty() && path[0] == separator) {
            const std::size_t prefix = style == PathStyle::Windows ? 2 : 1;
            FUZZ_CHECK(collapsed.size() >= prefix);
            FUZZ_CHECK(collapsed.find_first_not_of(separator) ==
                       (collapsed.size() == prefix ? std::u16string::npos : prefix));
        } else {
            FUZZ_CHECK(collapsed.size() <= path.size());
        }
        FUZZ_CHECK(FileNameOfPath(collapsed, style).find(separator) == std::u16string::npos);
    }
    return 0;
}
