#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filter/byte_sieve.h"
#include "filter/sieve.h"

namespace tessaline {

// A keep filter over a UTF-8 byte stream fed in pieces of any size. Each well-formed character
// is kept or dropped as the UTF-16 filter decides; each malformed byte counts as one character
// outside every set, so it is dropped. Kept characters are copied byte for byte. Copies share
// the sets, so a copy per file is cheap.
class Utf8Sieve {
public:
    Utf8Sieve(KeepOption option, const CodePage& codePage, PlatformServices& services);

    // Copies the kept part of the next piece to out and returns how many bytes it wrote; out
    // must have room for size + 3 + ByteSieve::kSlack bytes and must not overlap in. A character
    // cut at the end of the piece is held back until the next piece.
    std::size_t apply(const char* in, std::size_t size, char* out);
    // Appends the kept part of the next piece to out.
    void feed(std::string_view piece, std::string& out);
    // Ends the text: the bytes of a character left unfinished are malformed and dropped.
    void finish() {
        malformed_ = malformed_ || pendingSize_ > 0;
        pendingSize_ = 0;
    }
    // Whether a malformed byte has gone by since the last clearMalformed(), for a caller that
    // took text for UTF-8 without looking at all of it first.
    bool malformedSeen() const { return malformed_; }
    void clearMalformed() { malformed_ = false; }

private:
    // Filters the characters that start before stopAt; returns where it stopped, which is below
    // stopAt only when a character there runs past the end of the data.
    std::size_t scan(const unsigned char* data, std::size_t size, std::size_t from,
                     std::size_t stopAt, char* out, std::size_t& written);

    // The ASCII filter keeps no byte beyond ASCII, well-formed or not, so it is the byte sieve.
    bool asciiOnly_;
    // The vector path takes the kept ASCII characters to be LF, CR and 32 to 126, as the keep
    // filters have them.
    bool vectorPath_ = false;
    // The kept code points below U+10000, one bit each, for the characters beyond ASCII.
    std::shared_ptr<const std::vector<std::uint64_t>> keptBits_;
    std::shared_ptr<const ByteSieve> asciiBytes_;
    unsigned char pending_[4] = {};
    std::size_t pendingSize_ = 0;
    bool malformed_ = false;
};

}  // namespace tessaline
