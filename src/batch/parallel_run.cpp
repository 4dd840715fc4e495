#include "batch/parallel_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <utility>

#include "files/native_path.h"
#include "shell/paths.h"

namespace tessaline {
namespace {

ItemOutcome CleanOne(std::size_t index, PlatformServices& services,
                     const std::function<std::uint64_t(std::size_t, Guard&)>& clean) {
    ItemOutcome outcome;
    Guard guard(services, u"in tessaline-cli ");
    guard.divert([&](const Failure& failure, int) { outcome.failures.push_back(failure.what()); });
    outcome.bytesRead = clean(index, guard);
    return outcome;
}

// The file an output path names: the identity of its folder when that exists (a folder reached
// through a link is the folder linked to), and its name. Folders are looked at once each.
std::string OutputKey(const std::u16string& output,
                      std::unordered_map<std::string, std::string>& folderKeys) {
    const std::string native = NativePath(output);
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    auto known = folderKeys.find(folder);
    if (known == folderKeys.end()) {
        struct stat info {};
        std::string key = ::stat(folder.c_str(), &info) == 0
                              ? std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)
                              : folder;
        known = folderKeys.emplace(folder, std::move(key)).first;
    }
    return known->second + "/" + native.substr(slash == std::string::npos ? 0 : slash + 1);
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
    std::unordered_map<std::string, std::string> folderKeys;
    std::map<FileId, std::size_t> output;  // existing output file: an item writing it
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto [known, added] =
            firstWithOutput.emplace(OutputKey(items[k].output, folderKeys), k);
        if (!added) {
            join(k, known->second);
            continue;
        }
        struct stat info {};
        if (::stat(NativePath(items[k].output).c_str(), &info) != 0) continue;
        const auto [writer, first] = output.emplace(FileId{info.st_dev, info.st_ino}, k);
        if (!first) join(k, writer->second);  // two names of one file
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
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

void CleanItems(
    const std::vector<BatchItem>& items, unsigned workers, PlatformServices& services,
    const std::function<std::uint64_t(std::size_t index, Guard& guard)>& clean,
    const std::function<void(std::size_t index, const ItemOutcome& outcome)>& finished) {
    if (workers <= 1 || items.size() <= 1) {
        for (std::size_t k = 0; k < items.size(); ++k)
            finished(k, CleanOne(k, services, clean));
        return;
    }
    const std::vector<std::vector<std::size_t>> groups = GroupsThatMeet(items);
    std::vector<ItemOutcome> outcomes(items.size());
    std::vector<char> done(items.size(), 0);
    std::mutex mutex;
    std::condition_variable ready;
    std::size_t nextGroup = 0;

    const auto work = [&] {
        for (;;) {
            std::size_t group;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (nextGroup == groups.size()) return;
                group = nextGroup++;
            }
            for (const std::size_t k : groups[group]) {
                ItemOutcome outcome = CleanOne(k, services, clean);
                const std::lock_guard<std::mutex> lock(mutex);
                outcomes[k] = std::move(outcome);
                done[k] = 1;
                ready.notify_all();
            }
        }
    };
    std::vector<std::thread> threads;
    const std::size_t count = std::min<std::size_t>(workers, groups.size());
    for (std::size_t t = 0; t < count; ++t)
        threads.emplace_back(work);
    // Outcomes leave in list order, whichever worker finished first.
    for (std::size_t k = 0; k < items.size(); ++k) {
        ItemOutcome outcome;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done[k] != 0; });
            outcome = std::move(outcomes[k]);
        }
        finished(k, outcome);
    }
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace tessaline
