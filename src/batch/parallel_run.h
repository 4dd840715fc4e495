#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/clean_file.h"

namespace tessaline {

// One file of a batch run: the source and the output it is cleaned into.
struct BatchItem {
    std::u16string source;
    std::u16string output;
};

// What cleaning one item came to: the failures (their descriptions, in the order they
// happened) and the bytes read.
struct ItemOutcome {
    std::vector<std::string> failures;
    std::uint64_t bytesRead = 0;
};

// Cleans every item with CleanFile, on up to `workers` threads, and hands each outcome to
// `finished` on the calling thread in list order (item 0 first), as soon as the item and all
// before it are done. The files written are exactly those of cleaning the items one after
// another: items that may meet on disk (the same output name, or a source that is an existing
// output, through links too) are cleaned by one worker in list order, and every other item
// touches files of its own. Every output keeps CleanFile's rules: it takes its target's place
// only when complete. With one worker everything runs on the calling thread.
void CleanItems(const std::vector<BatchItem>& items, const RunSieves& sieves, KeepOption keep,
                unsigned workers, PlatformServices& services,
                const std::function<void(std::size_t index, const ItemOutcome& outcome)>& finished);

}  // namespace tessaline
