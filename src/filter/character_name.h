#pragma once

#include <string>

namespace tessaline {

// The Unicode name of a code point from ICU ("LATIN SMALL LETTER E WITH ACUTE"); characters
// without one get ICU's label, such as "<control-0009>" or "<unassigned-0378>".
std::string CharacterName(char32_t codePoint);

// "U+00E9", "U+1F600": the code point as Unicode writes it.
std::string CodePointText(char32_t codePoint);

}  // namespace tessaline
