#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filter/sieve.h"

namespace tessaline {

// A filter applied straight to 8-bit text of one code page. Every code page is a one-to-one map
// of the 256 bytes, so decoding, filtering and encoding again keeps exactly the bytes whose
// characters the filter keeps; this does the same without leaving the bytes.
class ByteSieve {
public:
    // Output buffers need this much room beyond the input size: the vector kernels store whole
    // blocks and only count the kept bytes.
    static constexpr std::size_t kSlack = 64;

    // The sieve of a keep option, found by running that filter over the character of each byte.
    static ByteSieve ForKeepOption(KeepOption option, const CodePage& codePage,
                                   PlatformServices& services);

    explicit ByteSieve(const std::array<bool, 256>& keep);

    bool keeps(unsigned char byte) const { return keep_[byte] != 0; }

    // Copies the kept bytes of in to out, in order, and returns how many were written.
    // out must have room for size + kSlack bytes; in and out may be the same buffer.
    std::size_t apply(const char* in, std::size_t size, char* out) const;
    // Sieves the run of ASCII that in starts with to out + kept, a slice at a time, so that each
    // slice is sieved while the look for the run's end has just brought it into the cache; kept
    // grows by what is kept. A run shorter than shortest is left alone. Returns how far it went:
    // the run's length, or 0 when it was left alone.
    std::size_t applyToAsciiRun(const char* in, std::size_t size, char* out, std::size_t& kept,
                                std::size_t shortest = 1) const;

    // Which kernel apply uses on this processor: "avx512vbmi2", "avx2" or "scalar".
    const char* kernelName() const;

    // Tests and benchmarks pin a kernel; the default picks the fastest the processor has.
    enum class Kernel { Best, Scalar, Avx2, Avx512 };
    void forceKernel(Kernel kernel);
    static bool kernelSupported(Kernel kernel);

    struct NibbleTables {
        alignas(16) std::uint8_t low[16];
        alignas(16) std::uint8_t high[16];
    };

private:
    std::array<std::uint8_t, 256> keep_{};
    // Membership as low-nibble and high-nibble lookups, for the vector kernels; only usable when
    // the rows of the 16 x 16 byte table fall into at most eight patterns.
    NibbleTables nibbles_{};
    bool vectorizable_ = false;
    Kernel kernel_ = Kernel::Scalar;
};

}  // namespace tessaline
