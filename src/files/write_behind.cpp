#include "files/write_behind.h"

#include <sched.h>

#include <utility>

#include "files/handover.h"

namespace tessaline {
namespace {

constexpr std::size_t kTasks = 16;

}  // namespace

WriteBehind::WriteBehind(std::size_t bufferSize, std::size_t buffers)
    : inUse_(buffers), tasks_(kTasks) {
    // Allocated, not touched: a pool larger than a run needs costs no memory.
    for (std::size_t k = 0; k < buffers; ++k)
        buffers_.emplace_back(new char[bufferSize]);
}

WriteBehind::~WriteBehind() {
    if (!thread_.joinable()) return;
    // The count moves on by one more than was queued, which only wakes the thread to stop.
    stopAt_ = queued_.load(std::memory_order_relaxed);
    stopping_.store(true, std::memory_order_release);
    queued_.fetch_add(1, std::memory_order_release);
    queued_.notify_all();
    thread_.join();
}

char* WriteBehind::takeBuffer() {
    char* taken = nullptr;
    // A task hands its buffer back before the count of tasks run moves on.
    AwaitChange(ran_, [&] {
        for (std::size_t k = 0; k < buffers_.size(); ++k) {
            if (inUse_[k].load(std::memory_order_acquire)) continue;
            inUse_[k].store(true, std::memory_order_relaxed);
            taken = buffers_[k].get();
            return true;
        }
        return false;
    });
    return taken;
}

void WriteBehind::giveBack(char* buffer) {
    for (std::size_t k = 0; k < buffers_.size(); ++k)
        if (buffers_[k].get() == buffer) inUse_[k].store(false, std::memory_order_release);
}

std::size_t WriteBehind::queue(std::function<void()> task) {
    if (!thread_.joinable()) {
        const int callerCpu = ::sched_getcpu();
        thread_ = std::thread([this, callerCpu] {
            StartAwayFrom(callerCpu);
            run();
        });
    }
    const std::size_t ticket = queued_.load(std::memory_order_relaxed);
    AwaitChange(ran_,
                [&] { return ticket - ran_.load(std::memory_order_acquire) < tasks_.size(); });
    tasks_[ticket % tasks_.size()] = std::move(task);
    queued_.store(ticket + 1, std::memory_order_release);
    queued_.notify_all();
    return ticket;
}

void WriteBehind::waitFor(std::size_t ticket) {
    AwaitChange(ran_, [&] { return ran(ticket); });
}

void WriteBehind::run() {
    for (std::size_t next = 0;; ++next) {
        AwaitChange(queued_, [&] { return queued_.load(std::memory_order_acquire) > next; });
        if (stopping_.load(std::memory_order_acquire) && next == stopAt_) return;
        // The task goes, and whatever it holds with it, before it counts as run.
        std::function<void()> task = std::exchange(tasks_[next % tasks_.size()], nullptr);
        task();
        task = nullptr;
        ran_.store(next + 1, std::memory_order_release);
        ran_.notify_all();
    }
}

}  // namespace tessaline
