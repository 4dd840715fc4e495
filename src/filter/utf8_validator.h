#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaline {

// Where the first byte beyond ASCII stands in data, at or after from; end when there is none.
// 32 bytes a step with AVX2 when the processor has it.
std::size_t FirstNonAsciiByte(const unsigned char* data, std::size_t from, std::size_t end);

// Checks a byte stream fed in pieces of any size for well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF) and notes whether it holds any byte beyond ASCII. Runs
// 64 bytes at a time with AVX-512 or AVX2 when the processor has it, so a whole file can be looked
// at before it is cleaned for a small part of the cost of cleaning it.
class Utf8Validator {
public:
    Utf8Validator();

    void feed(std::string_view piece);
    // Ends the stream; a character left unfinished makes it malformed.
    void finish();

    // False as soon as a malformed sequence has been seen; feeding more is then pointless.
    bool valid() const { return !failed_; }
    bool anyNonAscii() const { return nonAscii_; }

    // Tests pin a kernel (false: the processor lacks it); the default picks the widest the
    // processor has.
    enum class Kernel { Scalar, Avx2, Avx512 };
    bool forceKernel(Kernel kernel);
    void forceScalar() { forceKernel(Kernel::Scalar); }

private:
    void scalarBlocks(const unsigned char* data, std::size_t size);
    bool checkBlocks(const unsigned char* data, std::size_t size);

    Kernel kernel_ = Kernel::Scalar;
    bool failed_ = false;
    bool nonAscii_ = false;
    // The vector kernel's carried state: the previous 64 bytes (AVX2 keeps the last 32) and
    // whether they end unfinished.
    alignas(64) std::uint8_t previous_[64] = {};
    bool previousIncomplete_ = false;
    // Bytes short of a whole 64-byte block, kept for the next piece.
    unsigned char held_[64] = {};
    std::size_t heldSize_ = 0;
    // The plain loop's carried state: continuation bytes still owed, and the bounds of the next.
    int owed_ = 0;
    unsigned char nextLow_ = 0x80;
    unsigned char nextHigh_ = 0xBF;
};

}  // namespace tessaline
