// The sample list's scrambling: unscrambling a scrambled list gives it back for every text of
// characters the code page holds (code 0 aside), and any stored text unscrambles without harm.
#include "fuzz_support.h"
#include "shell/helpers.h"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const CodePage& page = input.codePage();
    const std::string bytes = input.rest();
    std::u16string plain;
    for (const char byte : bytes) {
        if (byte != 0) plain += page.decode(static_cast<unsigned char>(byte));
    }
    const std::u16string stored = Scramble(plain, page);
    FUZZ_CHECK(stored.size() == plain.size());
    FUZZ_CHECK(Unscramble(stored, page) == plain);
    const std::u16string any = Unscramble(page.decode(bytes), page);
    FUZZ_CHECK(any.size() == bytes.size());
    return 0;
}
