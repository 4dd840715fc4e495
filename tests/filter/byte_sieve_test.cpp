/*
 * Checks ByteSieve, which drops bytes a keep table rejects, against the text filter: for every
 * supported code page and both keep options, each kernel the machine supports must give what
 * decoding, KeepFilter and encoding give, into a separate buffer and in place. The keep tables of
 * the two options are checked byte by byte, and a sieve built from an arbitrary table is shown to
 * use the scalar kernel and still keep exactly the bytes the table marks.
 */
#include "filter/byte_sieve.h"

#include <gtest/gtest.h>

#include <random>

#include "support/fake_services.h"

namespace tessaline {
namespace {

using testing::FakeServices;

std::string RandomBytes(std::mt19937& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // Runs of plain text with every byte value sprinkled in, so blocks both keep all and drop.
        const unsigned roll = random() % 10;
        // Seven rolls in ten give printable ASCII from 32 to 126, the other three any byte at all;
        // the seed of 7 makes every run see the same bytes.
        byte = static_cast<char>(roll < 7 ? 32 + random() % 95 : random() % 256);
    }
    return bytes;
}

// The reference: decode through the code page, filter the text, encode again.
std::string ThroughTheTextFilter(const std::string& bytes, KeepOption option, const CodePage& page,
                                 PlatformServices& services) {
    return page.encode(KeepFilter(option, page.decode(bytes), page, services));
}

TEST(ByteSieve, EveryKernelGivesWhatTheTextFilterGives) {
    FakeServices services;
    std::mt19937 random(7);
    for (int number : CodePage::supportedNumbers()) {
        const CodePage& page = *CodePage::find(number);
        for (KeepOption option : {KeepOption::PrintableASCII, KeepOption::PrintableASCIIExtended}) {
            ByteSieve sieve = ByteSieve::ForKeepOption(option, page, services);
            for (auto kernel :
                 {ByteSieve::Kernel::Scalar, ByteSieve::Kernel::Avx2, ByteSieve::Kernel::Avx512}) {
                // Kernels the processor cannot run are skipped; the one sieve is switched from
                // kernel to kernel.
                if (!ByteSieve::kernelSupported(kernel)) continue;
                sieve.forceKernel(kernel);
                // Sizes just below, at and above 32 and 64, the register widths of AVX2 and
                // AVX-512, plus odd ones, so both whole blocks and tails are covered.
                for (std::size_t size : {0, 1, 31, 32, 33, 63, 64, 65, 200, 4097}) {
                    const std::string input = RandomBytes(random, size);
                    // apply needs kSlack spare bytes beyond the input size in its output and
                    // returns how many bytes it kept, which trims the buffer.
                    std::string out(size + ByteSieve::kSlack, '\0');
                    out.resize(sieve.apply(input.data(), input.size(), out.data()));
                    ASSERT_EQ(out, ThroughTheTextFilter(input, option, page, services))
                        << number << " " << sieve.kernelName() << " size " << size;
                    // In place, as the command-line tool uses it.
                    std::string inPlace = input + std::string(ByteSieve::kSlack, '\0');
                    inPlace.resize(sieve.apply(inPlace.data(), size, inPlace.data()));
                    ASSERT_EQ(inPlace, out) << number << " " << sieve.kernelName();
                }
            }
        }
    }
}

TEST(ByteSieve, ExtendedKeepsEveryHighByteAndAsciiKeepsNone) {
    FakeServices services;
    const ByteSieve ascii =
        ByteSieve::ForKeepOption(KeepOption::PrintableASCII, CodePage::windows1252(), services);
    const ByteSieve extended = ByteSieve::ForKeepOption(KeepOption::PrintableASCIIExtended,
                                                        CodePage::windows1252(), services);
    for (int byte = 0; byte < 256; ++byte) {
        // Only LF, CR and 32 to 126 count as printable ASCII; the extended option adds every byte
        // from 128 up.
        const bool printable = byte == 10 || byte == 13 || (byte >= 32 && byte <= 126);
        EXPECT_EQ(ascii.keeps(static_cast<unsigned char>(byte)), printable) << byte;
        EXPECT_EQ(extended.keeps(static_cast<unsigned char>(byte)), printable || byte >= 128)
            << byte;
    }
}

TEST(ByteSieve, AnArbitraryTableFallsBackToTheScalarKernel) {
    std::array<bool, 256> keep{};
    for (int byte = 0; byte < 256; ++byte)
        keep[byte] = (byte * 37) % 11 < 4;  // many row patterns
    ByteSieve sieve(keep);
    EXPECT_STREQ(sieve.kernelName(), "scalar");
    std::string input;
    for (int byte = 0; byte < 256; ++byte)
        input += static_cast<char>(byte);
    std::string out(input.size() + ByteSieve::kSlack, '\0');
    out.resize(sieve.apply(input.data(), input.size(), out.data()));
    std::string expected;
    for (int byte = 0; byte < 256; ++byte) {
        if (keep[byte]) expected += static_cast<char>(byte);
    }
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace tessaline
