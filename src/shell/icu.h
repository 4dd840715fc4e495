#pragma once

#include <unicode/uchar.h>
#include <unicode/utrans.h>

namespace tessaline {

// The few ICU functions the program uses: character names and transliteration. Where the build
// asks for it (TESSALINE_ICU_ON_DEMAND), ICU's libraries are loaded the first time one of them is
// needed, since most runs need none and loading them takes longer than cleaning a small file.
struct IcuFunctions {
    decltype(&u_charName) charName = nullptr;
    decltype(&utrans_openU) openTransliterator = nullptr;
    decltype(&utrans_transUChars) transliterate = nullptr;
    decltype(&utrans_close) closeTransliterator = nullptr;
};

// The functions, or nullptr when ICU's libraries cannot be loaded.
const IcuFunctions* Icu();

}  // namespace tessaline
