#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <string_view>

#include "filter/codepage.h"
#include "shell/platform_services.h"

namespace tessaline {

// Which filter is in force: printable ASCII only, or with the code page's extended characters.
enum class KeepOption { PrintableASCII, PrintableASCIIExtended };

// Membership of UTF-16 code units, looked up in a table instead of searching the set string.
class CharacterSet {
public:
    explicit CharacterSet(std::u16string_view members);
    bool contains(char16_t ch) const { return (*bits_)[ch]; }

private:
    std::unique_ptr<std::bitset<65536>> bits_;
};

// The text with every character dropped whose membership in the set does not match keep.
// Characters are compared as code units: no folding, no normalisation.
std::u16string StringSieve(std::u16string_view text, std::u16string_view set, bool keep,
                           PlatformServices& services);

// LF, CR and the codes 32 to 126.
std::u16string KeepPrintableASCII(std::u16string_view text, const CodePage& codePage,
                                  PlatformServices& services);
// LF, CR, the codes 32 to 126 and the characters of the codes 128 to 255 in the code page.
std::u16string KeepPrintableASCIIExtended(std::u16string_view text, const CodePage& codePage,
                                          PlatformServices& services);

std::u16string KeepFilter(KeepOption option, std::u16string_view text, const CodePage& codePage,
                          PlatformServices& services);

// The sets the two filters build, in the order they build them.
std::u16string PrintableASCIISet(const CodePage& codePage);
std::u16string PrintableASCIIExtendedSet(const CodePage& codePage);

}  // namespace tessaline
