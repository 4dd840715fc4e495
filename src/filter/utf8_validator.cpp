#include "filter/utf8_validator.h"

#include <cstring>

#include "shell/unicode.h"

#if defined(__x86_64__) || defined(_M_X64)
#define TESSALINE_X86 1
#include <immintrin.h>
#endif

namespace tessaline {
namespace {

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

// The lookup method of Keiser and Lemire ("Validating UTF-8 in less than one instruction per
// byte", 2021): each pair of neighbouring bytes is classed by three nibble lookups, whose common
// bits name the errors the pair shows; what is left over is only the rule that the two bytes
// after a three-byte lead and the three after a four-byte lead must be continuations.
constexpr std::uint8_t kTooShort = 1 << 0;   // a lead followed by a lead or ASCII
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII followed by a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;   // two continuations: right only inside a sequence
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// The three nibble lookups: the high and low nibble of the first byte of a pair, and the high
// nibble of the second.
alignas(16) constexpr std::uint8_t kByte1High[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
alignas(16) constexpr std::uint8_t kByte1Low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                    kCarry | kOverlong2,
                                                    kCarry,
                                                    kCarry,
                                                    kCarry | kTooLarge,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000};
alignas(16) constexpr std::uint8_t kByte2High[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort};
// The largest byte at each place that starts nothing running past the 32: only the last three
// places have a limit.
alignas(32) constexpr std::uint8_t kUnfinishedLimit[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,    0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,    0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

__attribute__((target("avx2"))) inline __m256i BothLanes(const std::uint8_t (&table)[16]) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

template <int N>
__attribute__((target("avx2"))) inline __m256i Earlier(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

__attribute__((target("avx2"))) inline __m256i CheckBytes(__m256i input, __m256i previous) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i prev1 = Earlier<1>(input, previous);
    const __m256i byte1HighTable = BothLanes(kByte1High);
    const __m256i byte1LowTable = BothLanes(kByte1Low);
    const __m256i byte2HighTable = BothLanes(kByte2High);
    const __m256i byte1High =
        _mm256_shuffle_epi8(byte1HighTable, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
    const __m256i byte1Low = _mm256_shuffle_epi8(byte1LowTable, _mm256_and_si256(prev1, nibble));
    const __m256i byte2High =
        _mm256_shuffle_epi8(byte2HighTable, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);

    const __m256i prev2 = Earlier<2>(input, previous);
    const __m256i prev3 = Earlier<3>(input, previous);
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth =
        _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i mustContinue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(mustContinue, special);
}

// Non-zero where the last bytes start a character that runs past them.
__attribute__((target("avx2"))) inline __m256i Unfinished(__m256i input) {
    const __m256i limit = _mm256_load_si256(reinterpret_cast<const __m256i*>(kUnfinishedLimit));
    return _mm256_subs_epu8(input, limit);
}

// Checks whole 64-byte blocks; returns false once an error is seen.
__attribute__((target("avx2"))) bool CheckBlocksAvx2(const unsigned char* data, std::size_t size,
                                                     std::uint8_t* previousBytes,
                                                     bool& previousIncomplete, bool& anyNonAscii) {
    __m256i previous = _mm256_load_si256(reinterpret_cast<const __m256i*>(previousBytes));
    __m256i incomplete = previousIncomplete ? _mm256_set1_epi8(1) : _mm256_setzero_si256();
    __m256i error = _mm256_setzero_si256();
    __m256i any = _mm256_setzero_si256();
    for (std::size_t at = 0; at + 64 <= size; at += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 32));
        const __m256i both = _mm256_or_si256(low, high);
        if (_mm256_movemask_epi8(both) == 0) {
            error = _mm256_or_si256(error, incomplete);
            incomplete = _mm256_setzero_si256();
        } else {
            any = _mm256_or_si256(any, both);
            error = _mm256_or_si256(error, CheckBytes(low, previous));
            error = _mm256_or_si256(error, CheckBytes(high, low));
            incomplete = Unfinished(high);
        }
        previous = high;
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(previousBytes), previous);
    previousIncomplete = !_mm256_testz_si256(incomplete, incomplete);
    if (_mm256_movemask_epi8(any) != 0) anyNonAscii = true;
    return _mm256_testz_si256(error, error);
}

// The same check 64 bytes at a time. The byte lookups work within 16-byte lanes, so the bytes
// before each lane are brought in from the lane before it (for the first, from the last lane of
// the previous block).
#define TESSALINE_AVX512 __attribute__((target("avx512f,avx512bw")))

// A 16-byte table in every lane (built in memory: the broadcast from a register warns in GCC 12).
struct Lanes512 {
    explicit Lanes512(const std::uint8_t (&table)[16]) {
        for (int lane = 0; lane < 4; ++lane)
            std::memcpy(bytes + 16 * lane, table, 16);
    }
    alignas(64) std::uint8_t bytes[64];
};

template <int N>
TESSALINE_AVX512 inline __m512i Earlier512(__m512i input, __m512i previous) {
    // Lanes: the previous block's last, then this block's first three.
    const __m512i lanesBefore =
        _mm512_permutex2var_epi64(previous, _mm512_set_epi64(13, 12, 11, 10, 9, 8, 7, 6), input);
    return _mm512_alignr_epi8(input, lanesBefore, 16 - N);
}

struct Tables512 {
    __m512i byte1High;
    __m512i byte1Low;
    __m512i byte2High;
};

TESSALINE_AVX512 inline __m512i CheckBytes512(__m512i input, __m512i previous,
                                              const Tables512& tables) {
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i prev1 = Earlier512<1>(input, previous);
    const __m512i byte1High = _mm512_shuffle_epi8(
        tables.byte1High, _mm512_and_si512(_mm512_srli_epi16(prev1, 4), nibble));
    const __m512i byte1Low = _mm512_shuffle_epi8(tables.byte1Low, _mm512_and_si512(prev1, nibble));
    const __m512i byte2High = _mm512_shuffle_epi8(
        tables.byte2High, _mm512_and_si512(_mm512_srli_epi16(input, 4), nibble));
    const __m512i special = _mm512_and_si512(_mm512_and_si512(byte1High, byte1Low), byte2High);
    const __m512i prev2 = Earlier512<2>(input, previous);
    const __m512i prev3 = Earlier512<3>(input, previous);
    const __m512i third = _mm512_subs_epu8(prev2, _mm512_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m512i fourth =
        _mm512_subs_epu8(prev3, _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m512i mustContinue =
        _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(static_cast<char>(0x80)));
    return _mm512_xor_si512(mustContinue, special);
}

TESSALINE_AVX512 bool CheckBlocksAvx512(const unsigned char* data, std::size_t size,
                                        std::uint8_t* previousBytes, bool& previousIncomplete,
                                        bool& anyNonAscii) {
    // Only the last three places may start a character that runs past the block.
    alignas(64) std::uint8_t limitBytes[64];
    std::memset(limitBytes, 0xFF, sizeof limitBytes);
    limitBytes[61] = 0xF0 - 1;
    limitBytes[62] = 0xE0 - 1;
    limitBytes[63] = 0xC0 - 1;
    const __m512i limit = _mm512_load_si512(limitBytes);
    static const Lanes512 byte1High(kByte1High), byte1Low(kByte1Low), byte2High(kByte2High);
    const Tables512 tables{_mm512_load_si512(byte1High.bytes), _mm512_load_si512(byte1Low.bytes),
                           _mm512_load_si512(byte2High.bytes)};
    __m512i previous = _mm512_loadu_si512(previousBytes);
    __m512i incomplete = previousIncomplete ? _mm512_set1_epi8(1) : _mm512_setzero_si512();
    __m512i error = _mm512_setzero_si512();
    __mmask64 any = 0;
    for (std::size_t at = 0; at + 64 <= size; at += 64) {
        const __m512i input = _mm512_loadu_si512(data + at);
        const __mmask64 high = _mm512_movepi8_mask(input);
        if (high == 0) {
            error = _mm512_or_si512(error, incomplete);
            incomplete = _mm512_setzero_si512();
        } else {
            any |= high;
            error = _mm512_or_si512(error, CheckBytes512(input, previous, tables));
            incomplete = _mm512_subs_epu8(input, limit);
        }
        previous = input;
    }
    _mm512_storeu_si512(previousBytes, previous);
    previousIncomplete = _mm512_test_epi8_mask(incomplete, incomplete) != 0;
    if (any != 0) anyNonAscii = true;
    return _mm512_test_epi8_mask(error, error) == 0;
}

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
const bool kHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");

#endif  // TESSALINE_X86

}  // namespace

std::size_t FirstNonAsciiByte(const unsigned char* data, std::size_t from, std::size_t end) {
#ifdef TESSALINE_X86
    if (kHasAvx2) return FirstNonAsciiAvx2(data, from, end);
#endif
    return FirstNonAsciiScalar(data, from, end);
}

Utf8Validator::Utf8Validator() {
#ifdef TESSALINE_X86
    kernel_ = kHasAvx512 ? Kernel::Avx512 : kHasAvx2 ? Kernel::Avx2 : Kernel::Scalar;
#endif
}

bool Utf8Validator::forceKernel(Kernel kernel) {
#ifdef TESSALINE_X86
    if ((kernel == Kernel::Avx512 && !kHasAvx512) || (kernel == Kernel::Avx2 && !kHasAvx2))
        return false;
#else
    if (kernel != Kernel::Scalar) return false;
#endif
    kernel_ = kernel;
    return true;
}

bool Utf8Validator::checkBlocks(const unsigned char* data, std::size_t size) {
#ifdef TESSALINE_X86
    if (kernel_ == Kernel::Avx512)
        return CheckBlocksAvx512(data, size, previous_, previousIncomplete_, nonAscii_);
    return CheckBlocksAvx2(data, size, previous_ + 32, previousIncomplete_, nonAscii_);
#else
    (void)data;
    (void)size;
    return false;
#endif
}

void Utf8Validator::scalarBlocks(const unsigned char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        if (owed_ == 0) {
            while (i + 8 <= size) {  // runs of ASCII, eight bytes at a time
                std::uint64_t word;
                std::memcpy(&word, data + i, 8);
                if (word & 0x8080808080808080ull) break;
                i += 8;
            }
            if (i == size) break;
            const unsigned char lead = data[i++];
            if (lead < 0x80) continue;
            nonAscii_ = true;
            const Utf8Lead rule = Utf8LeadOf(lead);
            if (rule.length == 0) {
                failed_ = true;
                return;
            }
            owed_ = rule.length - 1;
            nextLow_ = rule.secondLow;
            nextHigh_ = rule.secondHigh;
        } else {
            const unsigned char next = data[i++];
            if (next < nextLow_ || next > nextHigh_) {
                failed_ = true;
                return;
            }
            --owed_;
            nextLow_ = 0x80;
            nextHigh_ = 0xBF;
        }
    }
}

void Utf8Validator::feed(std::string_view piece) {
    if (failed_) return;
    const auto* data = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t size = piece.size();
    if (kernel_ == Kernel::Scalar) {
        scalarBlocks(data, size);
        return;
    }
#ifdef TESSALINE_X86
    std::size_t at = 0;
    if (heldSize_ > 0) {
        at = std::min(sizeof held_ - heldSize_, size);
        std::memcpy(held_ + heldSize_, data, at);
        heldSize_ += at;
        if (heldSize_ < sizeof held_) return;
        failed_ = !checkBlocks(held_, sizeof held_);
        heldSize_ = 0;
    }
    // A slice at a time, small ones first: text in another encoding usually fails in its first
    // few bytes, and the rest of a large piece is then not looked at.
    const std::size_t whole = (size - at) / 64 * 64;
    for (std::size_t end = at + whole, slice = 256; at < end && !failed_;
         slice = std::min<std::size_t>(slice * 2, 64 << 10)) {
        const std::size_t take = std::min(slice, end - at);
        failed_ = !checkBlocks(data + at, take);
        at += take;
    }
    if (failed_) return;
    std::memcpy(held_, data + at, size - at);
    heldSize_ = size - at;
#endif
}

void Utf8Validator::finish() {
    if (failed_) return;
    if (kernel_ == Kernel::Scalar) {
        failed_ = owed_ > 0;
        return;
    }
#ifdef TESSALINE_X86
    if (heldSize_ > 0) {
        // ASCII padding: a character cut short by the end meets it as a lead followed by ASCII.
        std::memset(held_ + heldSize_, 0, sizeof held_ - heldSize_);
        failed_ = !checkBlocks(held_, sizeof held_);
        heldSize_ = 0;
    }
    if (previousIncomplete_) failed_ = true;
#endif
}

}  // namespace tessaline
