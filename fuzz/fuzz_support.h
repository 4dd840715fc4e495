/*
 * Splits the fuzzer's bytes into parameters and text: byte() and codePage() take one byte at a
 * time from the front, then rest() or units() take everything left, so parameters must be read
 * before the text. Reading past the end gives zero instead of failing. Services() gives every
 * target one shared ConsoleServices.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/console_services.h"
#include "filter/codepage.h"

// Stops the run with a message when an invariant does not hold; libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                      \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

namespace tessaline::fuzz {

// Reads the fuzzer's bytes as parameters first and text last.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Past the end it returns 0 without advancing, so a short input still yields every parameter.
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    const CodePage& codePage() {
        const auto numbers = CodePage::supportedNumbers();
        // One byte picks the page, modulo the count of supported numbers.
        return *CodePage::find(numbers[byte() % numbers.size()]);
    }
    std::string rest() {
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        // Moving at_ to the end makes any later byte() return 0 and rest() return empty.
        at_ = size_;
        return bytes;
    }
    // The rest as UTF-16 code units, two bytes each.
    std::u16string units() {
        const std::string bytes = rest();
        std::u16string text;
        // Bytes pair up low first; an odd last byte is dropped, so 5 bytes give 2 units.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        }
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

inline ConsoleServices& Services() {
    // Built on the first call and shared by every later run in the process.
    static ConsoleServices services;
    return services;
}

}  // namespace tessaline::fuzz
