#include "batch/parallel_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <utility>

#include "files/atomic_file.h"
#include "files/handover.h"
#include "files/native_path.h"
#include "shell/paths.h"

namespace tessaline {
namespace {

// How many items a worker may have written behind before it waits for the oldest.
constexpr std::size_t kMostBehind = 4;

struct FolderKey {
    std::string key;
    bool exists = false;  // a missing folder holds no file yet
};

// The file an output path names: the identity of its folder when that exists (a folder reached
// through a link is the folder linked to), and its name. Folders are looked at once each;
// inFolderThatExists tells whether the output's folder is there.
std::string OutputKey(const std::u16string& output,
                      std::unordered_map<std::string, FolderKey>& folderKeys,
                      bool& inFolderThatExists) {
    const std::string native = NativePath(output);
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    auto known = folderKeys.find(folder);
    if (known == folderKeys.end()) {
        struct stat info {};
        FolderKey key;
        key.exists = ::stat(folder.c_str(), &info) == 0;
        key.key =
            key.exists ? std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) : folder;
        known = folderKeys.emplace(folder, std::move(key)).first;
    }
    inFolderThatExists = known->second.exists;
    return known->second.key + "/" + native.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Groups of items that may meet on disk, each in list order, the groups in the order of their
// first items. Items meet when their outputs have the same name (all outputs lie in one folder),
// or when a source is, by its identity on disk, the existing output of some item.
std::vector<std::vector<std::size_t>> GroupsThatMeet(const std::vector<BatchItem>& items) {
    std::vector<std::size_t> parent(items.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](std::size_t k) {
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    };
    const auto join = [&](std::size_t a, std::size_t b) {
        a = root(a);
        b = root(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    using FileId = std::pair<dev_t, ino_t>;
    std::unordered_map<std::string, std::size_t> firstWithOutput;
    std::unordered_map<std::string, FolderKey> folderKeys;
    std::map<FileId, std::size_t> output;  // existing output file: an item writing it
    for (std::size_t k = 0; k < items.size(); ++k) {
        bool inFolderThatExists = false;
        const auto [known, added] =
            firstWithOutput.emplace(OutputKey(items[k].output, folderKeys, inFolderThatExists), k);
        if (!added) {
            join(k, known->second);
            continue;
        }
        struct stat info {};
        if (!inFolderThatExists || ::stat(NativePath(items[k].output).c_str(), &info) != 0)
            continue;
        const auto [writer, first] = output.emplace(FileId{info.st_dev, info.st_ino}, k);
        if (!first) join(k, writer->second);  // two names of one file
    }
    // A source can only meet an output that exists.
    for (std::size_t k = 0; k < items.size() && !output.empty(); ++k) {
        struct stat info {};
        if (::stat(NativePath(items[k].source).c_str(), &info) != 0) continue;
        const auto writer = output.find({info.st_dev, info.st_ino});
        if (writer != output.end()) join(k, writer->second);
    }
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::size_t> groupOf(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::size_t r = root(k);
        if (r == k) {
            groupOf[k] = groups.size();
            groups.emplace_back();
        }
        groups[groupOf[r]].push_back(k);
    }
    return groups;
}

}  // namespace

void CleanItems(const std::vector<BatchItem>& items, unsigned workers, PlatformServices& services,
                const CleanItem& clean, const Committed& committed, const Finished& finished) {
    // A worker writes behind its cleaning where a processor is left for each worker's writing,
    // and where there is a next file to read meanwhile.
    const bool writeBehind = items.size() > 1 && workers * 2 <= ProcessorsToRunOn();
    // With one worker that writes each file before the next, every item is a group of its own:
    // they are taken in list order anyway.
    std::vector<std::vector<std::size_t>> groups;
    if (workers > 1 || writeBehind) {
        groups = GroupsThatMeet(items);
    } else {
        for (std::size_t k = 0; k < items.size(); ++k)
            groups.push_back({k});
    }
    // Workers hand items out and back without a lock: each outcome is written before its mark.
    std::vector<ItemOutcome> outcomes(items.size());
    std::vector<std::atomic<bool>> done(items.size());
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::atomic<std::size_t> nextGroup{0};
    // Workers take runs of neighbouring items: those share a folder, and two workers writing
    // into one folder wait for each other on its lock. The runs stay short enough that every
    // worker has its share.
    const std::size_t claim = std::clamp<std::size_t>(groups.size() / (workers * 32 + 1), 1, 32);
    std::size_t workersLeft = 0;
    const auto markDone = [&](std::size_t k, ItemOutcome&& outcome) {
        outcomes[k] = std::move(outcome);
        done[k].store(true, std::memory_order_release);
    };
    // Hands the outcomes that are next in list order to `finished`; on the calling thread only.
    std::size_t next = 0;
    const auto deliver = [&](bool wait) {
        std::vector<ItemOutcome> ready;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Workers do not wake this thread for every item (that costs more than a small file
            // takes); it looks every few milliseconds, and once more when the last worker ends.
            if (wait)
                readyChanged.wait_for(lock, std::chrono::milliseconds(5), [&] {
                    return done[next].load(std::memory_order_acquire) || workersLeft == 0;
                });
            for (std::size_t k = next; k < items.size() && done[k].load(std::memory_order_acquire);
                 ++k)
                ready.push_back(std::move(outcomes[k]));
        }
        for (ItemOutcome& outcome : ready)
            finished(next++, outcome);
    };

    std::function<void()> afterItem;
    const auto work = [&] {
        // An item whose output waits in this worker's commit group is done once it is committed.
        std::unordered_map<std::u16string, std::pair<std::size_t, ItemOutcome>> waiting;
        std::size_t current = 0;
        ItemOutcome currentOutcome;
        CommitGroup commitGroup([&](const CommitGroup::Item& item, const Failure* failure) {
            const auto found = waiting.find(item.output);
            const std::size_t k = found != waiting.end() ? found->second.first : current;
            ItemOutcome& outcome = found != waiting.end() ? found->second.second : currentOutcome;
            committed(k, failure);
            if (failure) outcome.failures.push_back(*failure);
            if (found != waiting.end()) {
                markDone(k, std::move(outcome));
                waiting.erase(found);
            }
        });
        const std::unique_ptr<WriteBehind> behind =
            writeBehind ? NewWriteBehindForCleaning() : nullptr;
        // Items whose outputs are still being written behind, oldest first.
        struct Behind {
            std::size_t index;
            ItemOutcome outcome;
            std::shared_ptr<OutputWrittenBehind> output;
        };
        std::deque<Behind> writing;
        // Done with the items written behind: all of them, or those whose writing has run.
        const auto finishBehind = [&](bool all) {
            while (!writing.empty()) {
                Behind& item = writing.front();
                if (!all && writing.size() <= kMostBehind && !behind->ran(item.output->ticket))
                    break;
                behind->waitFor(item.output->ticket);
                const Failure* failure = item.output->failure ? &*item.output->failure : nullptr;
                committed(item.index, failure);
                if (failure) item.outcome.failures.push_back(*failure);
                markDone(item.index, std::move(item.outcome));
                writing.pop_front();
            }
        };
        for (;;) {
            const std::size_t firstGroup = nextGroup.fetch_add(claim);
            if (firstGroup >= groups.size()) break;
            const std::size_t endGroup = std::min(groups.size(), firstGroup + claim);
            for (std::size_t group = firstGroup; group < endGroup; ++group)
                for (const std::size_t k : groups[group]) {
                    // Items that meet: the last one's output is on disk before the next looks.
                    if (k != groups[group].front()) finishBehind(true);
                    current = k;
                    currentOutcome = {};
                    Guard guard(services, u"in tessaline-cli ");
                    guard.divert([&](const Failure& failure, int) {
                        currentOutcome.failures.push_back(failure);
                    });
                    const CleanOutcome cleaned = clean(k, guard, commitGroup, behind.get());
                    currentOutcome.bytesRead = cleaned.bytesRead;
                    if (cleaned.writtenBehind) {
                        writing.push_back({k, std::move(currentOutcome), cleaned.writtenBehind});
                    } else if (commitGroup.pendingFor(items[k].output)) {
                        waiting.emplace(items[k].output,
                                        std::make_pair(k, std::move(currentOutcome)));
                    } else {
                        markDone(k, std::move(currentOutcome));
                    }
                    finishBehind(false);
                    if (afterItem) afterItem();
                }
        }
        finishBehind(true);
        commitGroup.commitAll();
        const std::lock_guard<std::mutex> lock(mutex);
        --workersLeft;
        readyChanged.notify_all();
    };
    const std::size_t count =
        std::max<std::size_t>(1, std::min<std::size_t>(workers, groups.size()));
    workersLeft = count;
    if (count == 1) {
        // One worker: the calling thread is the worker, and hands outcomes on after every item.
        afterItem = [&] { deliver(false); };
        work();
    } else {
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < count; ++t)
            threads.emplace_back(work);
        while (next < items.size())
            deliver(true);
        for (std::thread& thread : threads)
            thread.join();
    }
    deliver(false);  // outcomes in list order, whichever worker finished first
}

}  // namespace tessaline
