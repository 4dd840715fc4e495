#pragma once

#include <string>
#include <string_view>

#include "filter/byte_sieve.h"
#include "filter/sieve.h"

namespace tessaline {

// A keep filter over a UTF-8 byte stream fed in pieces of any size. Each well-formed character
// is kept or dropped as the UTF-16 filter decides; each malformed byte counts as one character
// outside every set, so it is dropped. Kept characters are copied byte for byte.
class Utf8Sieve {
public:
    Utf8Sieve(KeepOption option, const CodePage& codePage, PlatformServices& services);

    // Appends the kept part of the next piece to out. A character cut at the end of the piece is
    // held back until the next piece.
    void feed(std::string_view piece, std::string& out);
    // Ends the text: the bytes of a character left unfinished are malformed and dropped.
    void finish() { pending_.clear(); }

private:
    // Filters the characters that start before stopAt; returns where it stopped, which is below
    // stopAt only when a character there runs past the end of the data.
    std::size_t scan(const unsigned char* data, std::size_t size, std::size_t from,
                     std::size_t stopAt, std::string& out) const;

    CharacterSet kept_;
    ByteSieve asciiBytes_;
    std::string pending_;
};

}  // namespace tessaline
