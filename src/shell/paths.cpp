/*
 * Splits and tidies path strings using the separator of a PathStyle.
 */
#include "shell/paths.h"

namespace tessaline {
namespace {

std::u16string CollapsePairs(std::u16string_view path, char16_t separator) {
    const char16_t pair[] = {separator, separator};
    // With no doubled separator, the path is returned unchanged and the copy loop is skipped.
    if (path.find(std::u16string_view(pair, 2)) == std::u16string_view::npos)
        return std::u16string(path);
    std::u16string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        out += path[i];
        // After one separator of a pair is kept, the second is skipped, so a run of three, "///",
        // gives "//".
        if (path[i] == separator && i + 1 < path.size() && path[i + 1] == separator) ++i;
    }
    return out;
}

}  // namespace

std::u16string FileNameOfPath(std::u16string_view path, PathStyle style) {
    const std::size_t last = path.rfind(Separator(style));
    return std::u16string(last == std::u16string_view::npos ? path : path.substr(last + 1));
}

std::u16string CollapseBackslashes(std::u16string_view path, PathStyle style) {
    const char16_t separator = Separator(style);
    if (path.empty() || path[0] != separator) return CollapsePairs(path, separator);
    std::size_t rest = 1;
    // The whole leading run is dropped and replaced by the style's prefix, so three leading
    // backslashes become two and "//x" becomes "/x".
    while (rest < path.size() && path[rest] == separator)
        ++rest;
    const std::u16string prefix(style == PathStyle::Windows ? 2 : 1, separator);
    return prefix + CollapsePairs(path.substr(rest), separator);
}

}  // namespace tessaline
