// Code pages: bytes decode and encode back to themselves; text encodes to the byte of each
// character the page holds and to "?" for the others.
#include "fuzz_support.h"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const CodePage& page = input.codePage();
    const std::string bytes = input.rest();
    const std::u16string decoded = page.decode(bytes);
    FUZZ_CHECK(decoded.size() == bytes.size());
    FUZZ_CHECK(page.encode(decoded) == bytes);

    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    const std::string encoded = page.encode(text);
    FUZZ_CHECK(encoded.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = page.tryEncode(text[i]);
        if (byte) {
            FUZZ_CHECK(static_cast<unsigned char>(encoded[i]) == *byte);
            FUZZ_CHECK(page.decode(*byte) == text[i]);
        } else {
            FUZZ_CHECK(encoded[i] == '?');
        }
    }
    return 0;
}
