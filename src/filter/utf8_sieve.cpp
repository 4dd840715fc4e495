#include "filter/utf8_sieve.h"

#include "shell/unicode.h"

namespace tessaline {
namespace {

std::u16string EveryCodeUnit() {
    std::u16string units(65536, u'\0');
    for (std::size_t unit = 0; unit < units.size(); ++unit)
        units[unit] = static_cast<char16_t>(unit);
    return units;
}

}  // namespace

Utf8Sieve::Utf8Sieve(KeepOption option, const CodePage& codePage, PlatformServices& services)
    : kept_(KeepFilter(option, EveryCodeUnit(), codePage, services)),
      asciiBytes_(ByteSieve::ForKeepOption(option, codePage, services)) {}

std::size_t Utf8Sieve::scan(const unsigned char* data, std::size_t size, std::size_t from,
                            std::size_t stopAt, std::string& out) const {
    std::size_t i = from;
    while (i < stopAt) {
        if (data[i] < 0x80) {
            std::size_t end = i + 1;
            while (end < stopAt && data[end] < 0x80)
                ++end;
            const std::size_t start = out.size();
            out.resize(start + (end - i) + ByteSieve::kSlack);
            const std::size_t kept = asciiBytes_.apply(reinterpret_cast<const char*>(data + i),
                                                       end - i, out.data() + start);
            out.resize(start + kept);
            i = end;
            continue;
        }
        char32_t codePoint = 0;
        const int length = DecodeUtf8(data + i, size - i, codePoint);
        if (length == 0) return i;
        if (length < 0) {
            ++i;
            continue;
        }
        if (codePoint < 0x10000 && kept_.contains(static_cast<char16_t>(codePoint))) {
            out.append(reinterpret_cast<const char*>(data + i), static_cast<std::size_t>(length));
        }
        i += static_cast<std::size_t>(length);
    }
    return i;
}

void Utf8Sieve::feed(std::string_view piece, std::string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    std::size_t start = 0;
    if (!pending_.empty()) {
        // Finish the held-back character with the first bytes of this piece.
        std::string joined = pending_;
        joined.append(piece.substr(0, 3));
        const auto* data = reinterpret_cast<const unsigned char*>(joined.data());
        const std::size_t stopped = scan(data, joined.size(), 0, pending_.size(), out);
        if (stopped < pending_.size()) {
            pending_ = joined.substr(stopped);
            return;
        }
        start = stopped - pending_.size();
        pending_.clear();
    }
    const std::size_t stopped = scan(bytes, piece.size(), start, piece.size(), out);
    pending_.assign(piece.substr(stopped));
}

}  // namespace tessaline
