#pragma once

#include <cstddef>
#include <iterator>

namespace tessaline::detail {

// Byte-to-UTF-16 table of one single-byte code page; bytes 0x00-0x7F map to themselves.
struct CodePageTable {
    int number;
    char16_t toUnicode[256];
};

extern const CodePageTable kCodePageTables[];
extern const std::size_t kCodePageTableCount;

}  // namespace tessaline::detail
