#pragma once

#include <string_view>

namespace tessaline {

// The web pages the program opens or names.
inline constexpr std::u16string_view kHomePage = u"https://brindlecote.example/tessaline/";
inline constexpr std::u16string_view kContactPage = u"https://brindlecote.example/contact/";
inline constexpr std::u16string_view kAsciiTablePage =
    u"https://en.wikipedia.org/wiki/ASCII#Printable_characters";

}  // namespace tessaline
