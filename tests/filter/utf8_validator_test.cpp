#include "filter/utf8_validator.h"

#include <gtest/gtest.h>

#include <random>

#include "shell/unicode.h"

namespace tessaline {
namespace {

// What the program's one UTF-8 decoder says, character by character.
bool DecoderAccepts(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        const int length = DecodeUtf8(data + i, bytes.size() - i, codePoint);
        if (length <= 0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

struct Verdict {
    bool valid;
    bool nonAscii;
    bool operator==(const Verdict&) const = default;
};

using Kernel = Utf8Validator::Kernel;
constexpr Kernel kKernels[] = {Kernel::Scalar, Kernel::Avx2, Kernel::Avx512};
const char* const kKernelNames[] = {"scalar", "AVX2", "AVX-512"};

bool Available(Kernel kernel) {
    return Utf8Validator().forceKernel(kernel);
}

Verdict Validate(std::string_view bytes, Kernel kernel, std::size_t piece = std::string::npos) {
    Utf8Validator validator;
    validator.forceKernel(kernel);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        validator.feed(bytes.substr(at, piece));
    validator.finish();
    return {validator.valid(), validator.anyNonAscii()};
}

// Every kernel the processor has, whole and in awkward pieces, must say what the decoder says.
void ExpectAgreement(const std::string& bytes, const std::string& label) {
    const bool expected = DecoderAccepts(bytes);
    for (const Kernel kernel : kKernels) {
        if (!Available(kernel)) continue;
        for (const std::size_t piece : {std::string::npos, std::size_t{1}, std::size_t{31},
                                        std::size_t{64}, std::size_t{100}}) {
            const Verdict verdict = Validate(bytes, kernel, piece);
            ASSERT_EQ(verdict.valid, expected)
                << label << " " << kKernelNames[static_cast<int>(kernel)] << " piece " << piece;
        }
    }
}

TEST(Utf8Validator, AgreesWithTheDecoderOnEveryTwoByteSequenceAtEveryBlockPosition) {
    // Each pair stands at the end of one 64-byte block and across the boundary into the next,
    // where the vector kernels carry their state, and across the 16-byte lanes inside a block.
    for (int first = 0x80; first < 0x100; ++first) {
        for (int second = 0; second < 0x100; second = second < 0x41 ? 0x41 : second + 1) {
            if (second > 0x41 && second < 0x80) continue;
            for (const std::size_t position : {0, 15, 31, 47, 62, 63}) {
                std::string bytes(130, 'a');
                bytes[position] = static_cast<char>(first);
                bytes[position + 1] = static_cast<char>(second);
                ExpectAgreement(bytes, std::to_string(first) + "," + std::to_string(second) +
                                           " at " + std::to_string(position));
            }
        }
    }
}

TEST(Utf8Validator, AgreesWithTheDecoderOnRandomMixturesOfGoodAndBadSequences) {
    const std::string atoms[] = {"a", "\r\n", "\u00E9", "\u20AC", "\U0001F600", "\u6771",
                                 "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF", "\xE0\xA0\x80",
                                 // malformed: cut short, stray continuation, overlong,
                                 // surrogate, above U+10FFFF, bytes never used
                                 "\xE2\x82", "\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xC2"};
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 200);
        // Mostly well-formed, so that the malformed atom is the only fault in many rounds.
        const bool allowBad = round % 2 == 0;
        for (int k = 0; k < length; ++k) {
            const std::size_t pick = random() % (allowBad ? std::size(atoms) : 9);
            bytes += atoms[pick];
        }
        if (!allowBad && round % 4 == 1) bytes += atoms[9 + random() % (std::size(atoms) - 9)];
        ExpectAgreement(bytes, "round " + std::to_string(round));
    }
}

TEST(Utf8Validator, TellsPureAsciiFromText) {
    const std::string ascii(1000, 'x');
    for (const Kernel kernel : kKernels) {
        if (!Available(kernel)) continue;
        EXPECT_EQ(Validate("", kernel), (Verdict{true, false}));
        EXPECT_EQ(Validate(ascii, kernel), (Verdict{true, false}));
        EXPECT_EQ(Validate(ascii + "\u00E9", kernel, 7), (Verdict{true, true}));
        EXPECT_EQ(Validate(ascii + "\xE9", kernel).valid, false);
        // A character cut short by the end of the text.
        EXPECT_EQ(Validate(ascii + "\xF0\x9F\x98", kernel).valid, false);
        EXPECT_EQ(Validate(std::string(63, 'x') + "\xC3", kernel).valid, false);
    }
}

}  // namespace
}  // namespace tessaline
