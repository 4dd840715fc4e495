#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tessaline {

// Runs tasks on a thread of its own, one after another in the order they were queued, while the
// caller goes on: a batch worker reads and sieves the next file while the last one is written
// and committed, on two processors instead of one. The buffers the tasks write from come from a
// small pool; a task hands its buffer back once it is written. Tasks must not throw; what they
// come to they leave where the caller looks once they have run.
class WriteBehind {
public:
    WriteBehind(std::size_t bufferSize, std::size_t buffers);
    ~WriteBehind();  // what is queued still runs
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // A buffer of bufferSize bytes that is not in use; waits for one to be handed back.
    // Only the thread that queues takes buffers.
    char* takeBuffer();
    // Hands a taken buffer back, from either thread.
    void giveBack(char* buffer);
    // Queues a task and returns its ticket, which counts the tasks queued before it.
    std::size_t queue(std::function<void()> task);
    // Whether the task of a ticket has run (what it did is then seen), and a wait for it.
    bool ran(std::size_t ticket) const { return ran_.load(std::memory_order_acquire) > ticket; }
    void waitFor(std::size_t ticket);
    // How many queued tasks have not run yet.
    std::size_t backlog() const {
        return queued_.load(std::memory_order_relaxed) - ran_.load(std::memory_order_relaxed);
    }

private:
    void run();

    std::vector<std::unique_ptr<char[]>> buffers_;
    std::vector<std::atomic<bool>> inUse_;
    std::vector<std::function<void()>> tasks_;  // a ring, queued_ - ran_ of them waiting
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> ran_{0};
    std::atomic<bool> stopping_{false};
    std::size_t stopAt_ = 0;  // tasks queued when stopping
    std::thread thread_;
};

}  // namespace tessaline
