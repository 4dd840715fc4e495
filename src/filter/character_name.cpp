/*
 * Formats code points for messages: their ICU name, or U+ notation with at least four hex digits.
 */
#include "filter/character_name.h"

#include <unicode/uchar.h>

#include <cstdio>

namespace tessaline {

std::string CharacterName(char32_t codePoint) {
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(static_cast<UChar32>(codePoint), U_EXTENDED_CHAR_NAME, name,
                                      sizeof name, &status);
    // A failure or an empty name gives a fixed placeholder.
    if (U_FAILURE(status) || length <= 0) return "<unnamed>";
    return std::string(name, static_cast<std::size_t>(length));
}

std::string CodePointText(char32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

}  // namespace tessaline
