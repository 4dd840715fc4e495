/*
 * Gives Unicode names from ICU and labels them with the code point in hexadecimal.
 */
#include "shell/character_name.h"

#include <cstdio>

#include "shell/icu.h"

namespace tessaline {

std::string CharacterName(char32_t codePoint) {
    const IcuFunctions* icu = Icu();
    if (!icu) return {};
    char name[256];
    // The first choice that succeeds with a non-empty name wins; without ICU, or when all three
    // fail, the result is empty.
    for (UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS, U_EXTENDED_CHAR_NAME}) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = icu->charName(static_cast<UChar32>(codePoint), choice, name,
                                             static_cast<int32_t>(sizeof name), &status);
        if (U_SUCCESS(status) && length > 0) return std::string(name, static_cast<size_t>(length));
    }
    return {};
}

std::string CodePointAndName(char32_t codePoint) {
    char label[16];
    // %04X pads to at least four digits, so 0xE9 gives "U+00E9" and 0x1F600 gives "U+1F600"; 16
    // bytes hold any 32-bit value.
    std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(codePoint));
    const std::string name = CharacterName(codePoint);
    return name.empty() ? label : label + (" " + name);
}

}  // namespace tessaline
