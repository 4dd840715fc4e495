#include "filter/utf8_sieve.h"

#include <cstring>

#include "shell/unicode.h"

#if defined(__x86_64__) || defined(_M_X64)
#define TESSALINE_X86 1
#include <immintrin.h>
#endif

namespace tessaline {
namespace {

std::u16string EveryCodeUnit() {
    std::u16string units(65536, u'\0');
    for (std::size_t unit = 0; unit < units.size(); ++unit)
        units[unit] = static_cast<char16_t>(unit);
    return units;
}

std::size_t FirstNonAsciiScalar(const unsigned char* data, std::size_t from, std::size_t end) {
    while (from + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, data + from, 8);
        if (word & 0x8080808080808080ull) break;
        from += 8;
    }
    while (from < end && data[from] < 0x80)
        ++from;
    return from;
}

#ifdef TESSALINE_X86
__attribute__((target("avx2"))) std::size_t FirstNonAsciiAvx2(const unsigned char* data,
                                                              std::size_t from, std::size_t end) {
    while (from + 32 <= end) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + from));
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
        if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
        from += 32;
    }
    return FirstNonAsciiScalar(data, from, end);
}
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// Where the first byte beyond ASCII stands at or after from; end when there is none.
std::size_t FirstNonAscii(const unsigned char* data, std::size_t from, std::size_t end) {
#ifdef TESSALINE_X86
    if (kHasAvx2) return FirstNonAsciiAvx2(data, from, end);
#endif
    return FirstNonAsciiScalar(data, from, end);
}

}  // namespace

Utf8Sieve::Utf8Sieve(KeepOption option, const CodePage& codePage, PlatformServices& services)
    : asciiOnly_(option == KeepOption::PrintableASCII),
      kept_(std::make_shared<const CharacterSet>(
          KeepFilter(option, EveryCodeUnit(), codePage, services))),
      asciiBytes_(
          std::make_shared<const ByteSieve>(ByteSieve::ForKeepOption(option, codePage, services))) {
}

std::size_t Utf8Sieve::scan(const unsigned char* data, std::size_t size, std::size_t from,
                            std::size_t stopAt, char* out, std::size_t& written) const {
    std::size_t i = from;
    while (i < stopAt) {
        // A run of ASCII through the byte sieve, then the characters beyond it one by one.
        const std::size_t end = FirstNonAscii(data, i, stopAt);
        if (end > i) {
            written +=
                asciiBytes_->apply(reinterpret_cast<const char*>(data + i), end - i, out + written);
            i = end;
        }
        while (i < stopAt && data[i] >= 0x80) {
            char32_t codePoint = 0;
            const int length = DecodeUtf8(data + i, size - i, codePoint);
            if (length == 0) return i;
            if (length < 0) {
                ++i;
                continue;
            }
            if (codePoint < 0x10000 && kept_->contains(static_cast<char16_t>(codePoint))) {
                std::memcpy(out + written, data + i, static_cast<std::size_t>(length));
                written += static_cast<std::size_t>(length);
            }
            i += static_cast<std::size_t>(length);
        }
    }
    return i;
}

std::size_t Utf8Sieve::apply(const char* in, std::size_t size, char* out) {
    if (asciiOnly_) return asciiBytes_->apply(in, size, out);
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    std::size_t written = 0;
    std::size_t start = 0;
    if (pendingSize_ > 0) {
        // Finish the held-back character with the first bytes of this piece.
        unsigned char joined[8];
        const std::size_t take = std::min<std::size_t>(size, 3);
        std::memcpy(joined, pending_, pendingSize_);
        std::memcpy(joined + pendingSize_, bytes, take);
        const std::size_t joinedSize = pendingSize_ + take;
        const std::size_t stopped = scan(joined, joinedSize, 0, pendingSize_, out, written);
        if (stopped < pendingSize_) {
            pendingSize_ = joinedSize - stopped;
            std::memmove(pending_, joined + stopped, pendingSize_);
            return written;
        }
        start = stopped - pendingSize_;
        pendingSize_ = 0;
    }
    const std::size_t stopped = scan(bytes, size, start, size, out, written);
    pendingSize_ = size - stopped;
    std::memcpy(pending_, bytes + stopped, pendingSize_);
    return written;
}

void Utf8Sieve::feed(std::string_view piece, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + piece.size() + 3 + ByteSieve::kSlack);
    out.resize(start + apply(piece.data(), piece.size(), out.data() + start));
}

}  // namespace tessaline
