// The UTF-8 reading of tessaline-cli: pieces of any size give what the whole gives, the output is
// well-formed UTF-8 whose characters are all kept ones, and well-formed input is filtered exactly
// as the UTF-16 filter filters it. The UTF-8 check, vector and plain, in pieces of any size, says
// what the decoder says.
#include <map>
#include <memory>

#include "filter/utf8_sieve.h"
#include "filter/utf8_validator.h"
#include "fuzz_support.h"
#include "shell/unicode.h"

using namespace tessaline;

namespace {

// One sieve per code page and option, made once: making one runs the filter over every unit.
Utf8Sieve& SieveFor(KeepOption option, const CodePage& page) {
    static std::map<std::pair<int, KeepOption>, std::unique_ptr<Utf8Sieve>> sieves;
    auto& sieve = sieves[{page.number(), option}];
    if (!sieve) sieve = std::make_unique<Utf8Sieve>(option, page, fuzz::Services());
    sieve->finish();  // nothing held back from an earlier text
    return *sieve;
}

std::string Run(const std::string& bytes, KeepOption option, const CodePage& page,
                std::size_t piece) {
    Utf8Sieve& sieve = SieveFor(option, page);
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        sieve.feed(std::string_view(bytes).substr(at, piece), out);
    sieve.finish();
    return out;
}

bool WellFormed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t ignored;
        const int length = DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()) + i,
                                      bytes.size() - i, ignored);
        if (length <= 0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const CodePage& page = input.codePage();
    const KeepOption option =
        input.byte() % 2 ? KeepOption::PrintableASCII : KeepOption::PrintableASCIIExtended;
    const std::size_t piece = 1 + input.byte() % 7;
    const std::string bytes = input.rest();

    for (const auto kernel : {Utf8Validator::Kernel::Scalar, Utf8Validator::Kernel::Avx2,
                              Utf8Validator::Kernel::Avx512}) {
        Utf8Validator validator;
        if (!validator.forceKernel(kernel)) continue;
        for (std::size_t at = 0; at < bytes.size(); at += piece * 13)
            validator.feed(std::string_view(bytes).substr(at, piece * 13));
        validator.finish();
        FUZZ_CHECK(validator.valid() == WellFormed(bytes));
    }

    const std::string whole = Run(bytes, option, page, bytes.size() + 1);
    FUZZ_CHECK(Run(bytes, option, page, piece) == whole);
    FUZZ_CHECK(WellFormed(whole));
    const std::u16string kept16 = Utf16FromUtf8(whole);
    FUZZ_CHECK(KeepFilter(option, kept16, page, fuzz::Services()) == kept16);
    if (WellFormed(bytes)) {
        FUZZ_CHECK(whole ==
                   Utf8FromUtf16(KeepFilter(option, Utf16FromUtf8(bytes), page, fuzz::Services())));
    }
    return 0;
}
