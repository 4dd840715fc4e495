#include "filter/utf8_sieve.h"

#include <algorithm>
#include <cstring>

#include "filter/utf8_validator.h"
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

std::shared_ptr<const std::vector<std::uint64_t>> KeptBits(std::u16string_view kept) {
    auto bits = std::make_shared<std::vector<std::uint64_t>>(65536 / 64);
    for (const char16_t ch : kept)
        (*bits)[ch / 64] |= std::uint64_t{1} << (ch % 64);
    return bits;
}

#ifdef TESSALINE_X86

// Well-formed text, 64 bytes at a time: LF, CR and the printable ASCII bytes are kept by their
// value, and every character beyond ASCII by looking up its code point, one lookup per first
// byte (independent of each other, so they overlap); the kept bytes are packed with one
// compress. Stops three bytes short of the end, at a character boundary; at moves on to there.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt"))) std::size_t
FilterWellFormedAvx512(const unsigned char* data, std::size_t& at, std::size_t end,
                       const std::uint64_t* keptBits, unsigned char* out) {
    static constexpr std::uint8_t kLength[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4};
    const __m512i lineFeed = _mm512_set1_epi8(0x0A);
    const __m512i carriageReturn = _mm512_set1_epi8(0x0D);
    const __m512i space = _mm512_set1_epi8(0x20);
    const __m512i tilde = _mm512_set1_epi8(0x7E);
    const __m512i firstLead = _mm512_set1_epi8(static_cast<char>(0xC0));
    std::size_t i = at;
    std::size_t o = 0;
    std::uint64_t carry = 0;  // bytes at the start of this block that belong to a dropped character
    while (i + 64 + 3 <= end) {
        const __m512i bytes = _mm512_loadu_si512(data + i);
        const std::uint64_t printable =
            _mm512_cmpge_epu8_mask(bytes, space) & _mm512_cmple_epu8_mask(bytes, tilde);
        const std::uint64_t lineEnds =
            _mm512_cmpeq_epi8_mask(bytes, lineFeed) | _mm512_cmpeq_epi8_mask(bytes, carriageReturn);
        std::uint64_t keep = (printable | lineEnds | _mm512_movepi8_mask(bytes)) & ~carry;
        carry = 0;
        for (std::uint64_t leads = _mm512_cmpge_epu8_mask(bytes, firstLead); leads != 0;
             leads &= leads - 1) {
            const unsigned position = static_cast<unsigned>(__builtin_ctzll(leads));
            const unsigned char* c = data + i + position;
            const std::uint32_t b0 = c[0];
            const std::uint32_t b1 = c[1] & 0x3Fu;
            const std::uint32_t b2 = c[2] & 0x3Fu;
            const unsigned length = kLength[b0 >> 4];
            const std::uint32_t codePoint =
                length == 2 ? (b0 & 0x1F) << 6 | b1 : (b0 & 0x0F) << 12 | b1 << 6 | b2;
            // Four-byte characters lie beyond every code page.
            const unsigned kept =
                static_cast<unsigned>((keptBits[codePoint >> 6] >> (codePoint & 63)) & 1) &
                (length != 4 ? 1u : 0u);
            const unsigned __int128 dropped =
                static_cast<unsigned __int128>(((1u << length) - 1) & (kept - 1)) << position;
            keep &= ~static_cast<std::uint64_t>(dropped);
            carry |= static_cast<std::uint64_t>(dropped >> 64);
        }
        _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(keep, bytes));
        o += static_cast<std::size_t>(_mm_popcnt_u64(keep));
        i += 64;
    }
    // The rest of a character that runs on past the last block.
    for (; i < end && (data[i] & 0xC0) == 0x80; ++i, carry >>= 1) {
        out[o] = data[i];
        o += (carry & 1) ^ 1;
    }
    at = i;
    return o;
}
const bool kHasAvx512 = __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi");
#endif

}  // namespace

Utf8Sieve::Utf8Sieve(KeepOption option, const CodePage& codePage, PlatformServices& services)
    : asciiOnly_(option == KeepOption::PrintableASCII),
      keptBits_(KeptBits(KeepFilter(option, EveryCodeUnit(), codePage, services))),
      asciiBytes_(
          std::make_shared<const ByteSieve>(ByteSieve::ForKeepOption(option, codePage, services))) {
#ifdef TESSALINE_X86
    vectorPath_ = kHasAvx512;
    for (unsigned ch = 0; ch < 128; ++ch) {
        const bool kept = (*keptBits_)[ch / 64] >> (ch % 64) & 1;
        if (kept != (ch == '\n' || ch == '\r' || (ch >= 32 && ch <= 126))) vectorPath_ = false;
    }
#endif
}

std::size_t Utf8Sieve::scan(const unsigned char* data, std::size_t size, std::size_t from,
                            std::size_t stopAt, char* out, std::size_t& written) {
    // Runs of ASCII at least this long go through the byte sieve's vector kernel.
    constexpr std::size_t kLongRun = 64;
    // Local copies, which the writes through out cannot touch, so they stay in registers.
    std::uint8_t asciiKept[128];
    for (int byte = 0; byte < 128; ++byte)
        asciiKept[byte] = asciiBytes_->keeps(static_cast<unsigned char>(byte));
    const std::uint64_t* const keptBits = keptBits_->data();
    auto* const dest = reinterpret_cast<unsigned char*>(out);
    std::size_t o = written;
    std::size_t i = from;
    while (i < stopAt) {
        if (data[i] < 0x80) {
            std::uint64_t word = 0;
            if (stopAt - i >= kLongRun && (std::memcpy(&word, data + i, 8), true) &&
                (word & 0x8080808080808080ull) == 0 &&
                FirstNonAsciiByte(data, i, i + kLongRun) == i + kLongRun) {
                const std::size_t end = FirstNonAsciiByte(data, i + kLongRun, stopAt);
                o += asciiBytes_->apply(reinterpret_cast<const char*>(data + i), end - i, out + o);
                i = end;
                continue;
            }
            // A short run, byte by byte without branching on what is kept.
            do {
                const unsigned char byte = data[i++];
                dest[o] = byte;
                o += asciiKept[byte];
            } while (i < stopAt && data[i] < 0x80);
            continue;
        }
        // One character beyond ASCII; the common two- and three-byte forms decoded in line.
        const unsigned char lead = data[i];
        char32_t codePoint = 0;
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < size && (data[i + 1] & 0xC0) == 0x80) {
            codePoint = (char32_t{lead} & 0x1F) << 6 | (data[i + 1] & 0x3F);
            length = 2;
        } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && i + 2 < size &&
                   (data[i + 1] & 0xC0) == 0x80 && (data[i + 2] & 0xC0) == 0x80) {
            codePoint = (char32_t{lead} & 0x0F) << 12 | (char32_t{data[i + 1]} & 0x3F) << 6 |
                        (data[i + 2] & 0x3F);
            length = 3;
        } else {
            const int decoded = DecodeUtf8(data + i, size - i, codePoint);
            if (decoded == 0) break;  // cut by the end of the data
            if (decoded < 0) {        // malformed: this byte alone goes
                malformed_ = true;
                ++i;
                continue;
            }
            length = static_cast<std::size_t>(decoded);
            if (codePoint >= 0x10000) {  // beyond every code page
                i += length;
                continue;
            }
        }
        // Written whole every time; the write position moves on only past a kept character.
        std::memcpy(dest + o, data + i, i + 4 <= size ? 4 : length);
        o += length & (std::size_t{0} - ((keptBits[codePoint / 64] >> (codePoint % 64)) & 1));
        i += length;
    }
    written = o;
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
    // A run of ASCII up front (all of a piece of plain text) takes the byte sieve's kernel
    // without being checked as UTF-8 first.
    start += asciiBytes_->applyToAsciiRun(in + start, size - start, out, written, 64);
#ifdef TESSALINE_X86
    if (vectorPath_) {
        // Most text is well-formed: checked first (cheap), it takes the vector path. A
        // character cut by the end of the piece is left out of the check.
        std::size_t whole = size;
        for (std::size_t back = 1; back <= 3 && back <= size - start; ++back) {
            const unsigned char byte = bytes[size - back];
            if (byte < 0x80) break;
            if (byte >= 0xC0) {
                const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                if (needed > back) whole = size - back;
                break;
            }
        }
        Utf8Validator validator;
        validator.feed(std::string_view(in + start, whole - start));
        validator.finish();
        if (validator.valid()) {
            written += FilterWellFormedAvx512(bytes, start, whole, keptBits_->data(),
                                              reinterpret_cast<unsigned char*>(out) + written);
        }
    }
#endif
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
