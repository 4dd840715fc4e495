/*
 * Sieves 8-bit text by a 256-entry keep table, using a portable loop and, on x86-64, AVX2 and
 * AVX-512 kernels picked at run time. The constructor turns the table into two 16-entry nibble
 * lookups when the byte table's rows fall into at most eight patterns. forceKernel then settles
 * which kernel apply dispatches to, and falls back to the scalar loop when the lookups cannot be
 * built or the processor lacks the kernel. applyToAsciiRun feeds apply one cache-sized slice at a
 * time.
 */
#include "filter/byte_sieve.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filter/utf8_validator.h"

#if defined(__x86_64__) || defined(_M_X64)
#define TESSALINE_X86 1
#include <immintrin.h>
#endif

namespace tessaline {
namespace {

// Branch-free: every byte is written at out[kept], and kept only moves on when the byte is kept,
// so the next byte overwrites a dropped one. Because kept never passes i, in and out may be the
// same buffer.
std::size_t ApplyScalar(const std::uint8_t* keep, const std::uint8_t* in, std::size_t size,
                        std::uint8_t* out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = in[i];
        out[kept] = byte;
        kept += keep[byte];
    }
    return kept;
}

#ifdef TESSALINE_X86

// For each 8-bit keep mask, the shuffle that packs the kept bytes of an 8-byte group to its front.
struct CompactTable {
    alignas(16) std::uint8_t shuffle[256][8];
    CompactTable() {
        for (int mask = 0; mask < 256; ++mask) {
            int slot = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (mask & (1 << bit)) shuffle[mask][slot++] = static_cast<std::uint8_t>(bit);
            }
            // 0x80 makes the byte shuffle write a zero; mask 0b101 gives {0, 2, 0x80, ...}.
            while (slot < 8)
                shuffle[mask][slot++] = 0x80;
        }
    }
};
const CompactTable kCompact;

// The low table, indexed by a byte's low nibble, gives the pattern bits whose rows keep that
// column. The high table, indexed by the high nibble, gives the single bit of that row's pattern.
// A byte is kept when the two share a bit.
__attribute__((target("avx2,popcnt"))) std::size_t ApplyAvx2(const ByteSieve::NibbleTables& tables,
                                                             const std::uint8_t* keep,
                                                             const std::uint8_t* in,
                                                             std::size_t size, std::uint8_t* out) {
    const __m256i low =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.low)));
    const __m256i high =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.high)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    std::size_t kept = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i lowClass = _mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble));
        // The 16-bit shift pulls bits of the neighbouring byte into the top nibble; the 0x0F mask
        // clears them.
        const __m256i highClass =
            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
        const __m256i dropped = _mm256_cmpeq_epi8(_mm256_and_si256(lowClass, highClass), zero);
        const std::uint32_t dropMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(dropped));
        if (dropMask == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kept), bytes);
            kept += 32;
            continue;
        }
        const std::uint32_t keepMask = ~dropMask;
        for (int group = 0; group < 4; ++group) {
            const unsigned mask = (keepMask >> (group * 8)) & 0xFF;
            const __m128i source =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i + group * 8));
            const __m128i order =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact.shuffle[mask]));
            // Eight bytes are always stored while kept moves only by the popcount, so bytes past
            // the kept ones are junk for the next store to overwrite; kSlack pays for this.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + kept),
                             _mm_shuffle_epi8(source, order));
            kept += static_cast<std::size_t>(_mm_popcnt_u32(mask));
        }
    }
    // The tail of fewer than 32 bytes goes to the scalar loop.
    return kept + ApplyScalar(keep, in + i, size - i, out + kept);
}

// Makes the same test as ApplyAvx2 over 64 bytes, with the byte compress packing the kept bytes in
// one step.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) std::size_t ApplyAvx512(
    const ByteSieve::NibbleTables& tables, const std::uint8_t* keep, const std::uint8_t* in,
    std::size_t size, std::uint8_t* out) {
    // The byte shuffle looks up within each 16-byte lane, so every lane gets the tables.
    alignas(64) std::uint8_t lowLanes[64];
    alignas(64) std::uint8_t highLanes[64];
    for (int lane = 0; lane < 4; ++lane) {
        std::memcpy(lowLanes + lane * 16, tables.low, 16);
        std::memcpy(highLanes + lane * 16, tables.high, 16);
    }
    const __m512i low = _mm512_load_si512(lowLanes);
    const __m512i high = _mm512_load_si512(highLanes);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    std::size_t i = 0;
    std::size_t kept = 0;
    for (; i + 64 <= size; i += 64) {
        const __m512i bytes = _mm512_loadu_si512(in + i);
        const __m512i lowClass = _mm512_shuffle_epi8(low, _mm512_and_si512(bytes, nibble));
        const __m512i highClass =
            _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble));
        const __mmask64 keepMask = _mm512_test_epi8_mask(lowClass, highClass);
        _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi8(keepMask, bytes));
        kept += static_cast<std::size_t>(_mm_popcnt_u64(keepMask));
    }
    return kept + ApplyScalar(keep, in + i, size - i, out + kept);
}

#endif  // TESSALINE_X86

}  // namespace

// Byte b is kept exactly when the filter keeps the character b decodes to; each kept character is
// encoded back to mark its byte.
ByteSieve ByteSieve::ForKeepOption(KeepOption option, const CodePage& codePage,
                                   PlatformServices& services) {
    std::u16string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += codePage.decode(static_cast<unsigned char>(byte));
    const std::u16string kept = KeepFilter(option, everyByte, codePage, services);
    std::array<bool, 256> keep{};
    for (const char16_t ch : kept)
        keep[codePage.encode(ch)] = true;
    return ByteSieve(keep);
}

ByteSieve::ByteSieve(const std::array<bool, 256>& keep) {
    for (int byte = 0; byte < 256; ++byte)
        keep_[byte] = keep[byte] ? 1 : 0;

    // Give each distinct non-empty row pattern of the byte table one bit.
    std::vector<unsigned> patterns;
    vectorizable_ = true;
    // Rows are high nibbles and columns are low nibbles. With only '0' to '9' (0x30 to 0x39) kept,
    // row 3 has pattern 0x03FF and gets bit 0, so high[3] = 1 and low[0..9] = 1. Byte 0x35 gives 1
    // & 1 and is kept; byte 0x45 meets high[4] = 0 and is dropped.
    for (int row = 0; row < 16 && vectorizable_; ++row) {
        unsigned pattern = 0;
        for (int column = 0; column < 16; ++column) {
            if (keep_[row * 16 + column]) pattern |= 1u << column;
        }
        // An empty row leaves high[row] at 0, so none of its bytes can pass.
        if (pattern == 0) continue;
        std::size_t bit = 0;
        while (bit < patterns.size() && patterns[bit] != pattern)
            ++bit;
        if (bit == patterns.size()) {
            // A ninth distinct pattern has no bit left; the part-filled tables are then never
            // used.
            if (patterns.size() == 8) {
                vectorizable_ = false;
                break;
            }
            patterns.push_back(pattern);
        }
        nibbles_.high[row] = static_cast<std::uint8_t>(1u << bit);
        for (int column = 0; column < 16; ++column) {
            if (pattern & (1u << column))
                nibbles_.low[column] |= static_cast<std::uint8_t>(1u << bit);
        }
    }
    forceKernel(Kernel::Best);
}

bool ByteSieve::kernelSupported(Kernel kernel) {
    switch (kernel) {
        case Kernel::Best:
        case Kernel::Scalar:
            return true;
#ifdef TESSALINE_X86
        case Kernel::Avx2:
            return __builtin_cpu_supports("avx2");
        case Kernel::Avx512:
            return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
#else
        default:
            return false;
#endif
    }
    return false;
}

// Best becomes the widest kernel the processor reports.
void ByteSieve::forceKernel(Kernel kernel) {
    if (kernel == Kernel::Best) {
        kernel = kernelSupported(Kernel::Avx512) ? Kernel::Avx512
                 : kernelSupported(Kernel::Avx2) ? Kernel::Avx2
                                                 : Kernel::Scalar;
    }
    if (!vectorizable_ || !kernelSupported(kernel)) kernel = Kernel::Scalar;
    kernel_ = kernel;
}

const char* ByteSieve::kernelName() const {
    switch (kernel_) {
        case Kernel::Avx512:
            return "avx512vbmi2";
        case Kernel::Avx2:
            return "avx2";
        default:
            return "scalar";
    }
}

std::size_t ByteSieve::applyToAsciiRun(const char* in, std::size_t size, char* out,
                                       std::size_t& kept, std::size_t shortest) const {
    // Small enough to stay in the first-level cache between the look and the sieve.
    constexpr std::size_t kSlice = 16 << 10;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    std::size_t done = 0;
    for (std::size_t at = 0;;) {
        const std::size_t sliceEnd = std::min(size, at + kSlice);
        const std::size_t asciiEnd = FirstNonAsciiByte(bytes, at, sliceEnd);
        // Length counts from done, not from the slice start, so when shortest exceeds a slice
        // nothing is sieved until that much ASCII has built up. A run of 40 with shortest 100
        // returns 0 with nothing written.
        if (asciiEnd - done >= shortest) {
            kept += apply(in + done, asciiEnd - done, out + kept);
            done = asciiEnd;
        }
        // With shortest 1 and a 20000-byte run, the first slice is all ASCII, so 16384 bytes are
        // sieved. The second slice ends its run at 20000, so the other 3616 are sieved and 20000
        // is returned.
        if (asciiEnd < sliceEnd || sliceEnd == size) return done;
        at = sliceEnd;
    }
}

std::size_t ByteSieve::apply(const char* in, std::size_t size, char* out) const {
    const auto* source = reinterpret_cast<const std::uint8_t*>(in);
    auto* dest = reinterpret_cast<std::uint8_t*>(out);
#ifdef TESSALINE_X86
    if (kernel_ == Kernel::Avx512) return ApplyAvx512(nibbles_, keep_.data(), source, size, dest);
    if (kernel_ == Kernel::Avx2) return ApplyAvx2(nibbles_, keep_.data(), source, size, dest);
#endif
    return ApplyScalar(keep_.data(), source, size, dest);
}

}  // namespace tessaline
