#pragma once

#include <string>
#include <string_view>

namespace tessaline {

// Which folder separator a path uses: the backslash of Windows paths, or this system's own.
enum class PathStyle { Windows, Native };

inline constexpr char16_t Separator(PathStyle style) {
    return style == PathStyle::Windows ? u'\\' : u'/';
}

// The part of the path after its last separator; the whole path when it has none.
std::u16string FileNameOfPath(std::u16string_view path, PathStyle style = PathStyle::Native);

// Collapses doubled separators pairwise from the left (a run of 2n or 2n + 1 becomes n or n + 1).
// A leading run becomes exactly two separators in the Windows style (a network path) and one in
// the native style, which has no network prefix.
std::u16string CollapseBackslashes(std::u16string_view path, PathStyle style = PathStyle::Native);

}  // namespace tessaline
