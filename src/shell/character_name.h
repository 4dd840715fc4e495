#pragma once

#include <string>

namespace tessaline {

// The Unicode name of a code point from ICU: its name, else its name alias, else ICU's extended
// label ("<control-0009>", "<lead surrogate-D800>").
std::string CharacterName(char32_t codePoint);
// "U+00E9 LATIN SMALL LETTER E WITH ACUTE".
std::string CodePointAndName(char32_t codePoint);

}  // namespace tessaline
