// The keep filters: nothing outside the keep set comes out, the kept characters keep their order,
// filtering in pieces equals filtering whole, and the byte sieve gives the bytes of the text
// filter.
#include "filter/byte_sieve.h"
#include "fuzz_support.h"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const CodePage& page = input.codePage();
    const KeepOption option =
        input.byte() % 2 ? KeepOption::PrintableASCII : KeepOption::PrintableASCIIExtended;
    const std::size_t cut = input.byte();
    const std::u16string text = input.units();

    const std::u16string kept = KeepFilter(option, text, page, fuzz::Services());
    const CharacterSet keepSet(option == KeepOption::PrintableASCII
                                   ? PrintableASCIISet(page)
                                   : PrintableASCIIExtendedSet(page));
    std::size_t from = 0;
    for (const char16_t ch : kept) {
        FUZZ_CHECK(keepSet.contains(ch));
        from = text.find(ch, from);  // a subsequence of the input
        FUZZ_CHECK(from != std::u16string::npos);
        ++from;
    }
    for (const char16_t ch : text) {
        if (keepSet.contains(ch)) FUZZ_CHECK(kept.find(ch) != std::u16string::npos);
    }
    const std::size_t at = text.empty() ? 0 : cut % (text.size() + 1);
    FUZZ_CHECK(KeepFilter(option, text.substr(0, at), page, fuzz::Services()) +
                   KeepFilter(option, text.substr(at), page, fuzz::Services()) ==
               kept);

    // The same input as 8-bit text: the byte sieve agrees with decode, filter, encode.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string expected =
        page.encode(KeepFilter(option, page.decode(bytes), page, fuzz::Services()));
    const ByteSieve sieve = ByteSieve::ForKeepOption(option, page, fuzz::Services());
    std::string out(bytes.size() + ByteSieve::kSlack, '\0');
    out.resize(sieve.apply(bytes.data(), bytes.size(), out.data()));
    FUZZ_CHECK(out == expected);
    return 0;
}
