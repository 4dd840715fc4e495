// Text to Boolean: every text either converts or fails with "Type mismatch"; "True" and "False"
// convert in any letter case; a number converts to whether it is zero.
#include <cmath>

#include "fuzz_support.h"
#include "shell/failure.h"
#include "shell/settings.h"

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string bytes = input.rest();
    const std::u16string text(bytes.begin(), bytes.end());
    std::string lower;
    for (char ch : bytes)
        lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    try {
        const bool value = TextToBoolean(text);
        if (lower == "true") FUZZ_CHECK(value);
        if (lower == "false") FUZZ_CHECK(!value);
        if (lower != "true" && lower != "false") {
            char* end = nullptr;
            const double number = std::strtod(bytes.c_str(), &end);
            FUZZ_CHECK(end != bytes.c_str());
            FUZZ_CHECK(value == (number != 0.0));
        }
    } catch (const Failure& failure) {
        FUZZ_CHECK(failure.number() == kTypeMismatch);
        FUZZ_CHECK(lower != "true" && lower != "false");
    }
    return 0;
}
