#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/clean_file.h"
#include "files/atomic_file.h"

namespace tessaline {

// One file of a batch run: the source and the output it is cleaned into.
struct BatchItem {
    std::u16string source;
    std::u16string output;
};

// What cleaning one item came to: the failures, in the order they happened, and the bytes read.
struct ItemOutcome {
    std::vector<Failure> failures;
    std::uint64_t bytesRead = 0;
};

// Runs clean(index, guard, group, behind) for every item, on up to `workers` threads at once, and
// hands each outcome to `finished` on the calling thread in list order (item 0 first), as soon as
// the item and all before it are done. The guard handed to clean collects the item's failures; the
// commit group is the worker's own, for outputs that replace files, and an item that leaves its
// output waiting there is done once that is committed (`committed` is told then, on the worker's
// thread, with the failure if it failed). The files written are exactly those of cleaning the
// items one after another: items that may meet on disk (one output file, by name or through
// links, or a source that is an existing output) are cleaned by one worker in list order, and
// every other item touches files of its own, so clean runs for items of different groups at once.
// Where a processor is spare for it, a worker writes new outputs behind its cleaning (behind is
// then its write-behind, else null): an item whose outcome tells of an output written behind
// is done, and told as committed, once that has run. Items that meet are never written behind
// each other: the next one waits until the last is on disk.
using CleanItem = std::function<CleanOutcome(std::size_t index, Guard& guard, CommitGroup& group,
                                             WriteBehind* behind)>;
using Committed = std::function<void(std::size_t index, const Failure* failure)>;
using Finished = std::function<void(std::size_t index, const ItemOutcome& outcome)>;
void CleanItems(const std::vector<BatchItem>& items, unsigned workers, PlatformServices& services,
                const CleanItem& clean, const Committed& committed, const Finished& finished);

}  // namespace tessaline
