#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace tessaline {

// Writes to a file descriptor from a thread of its own, so that the next buffer is filled while
// the last one is written: filtering and writing run side by side on two processor cores instead
// of one after the other. One thread fills and submits the buffers; they are written in the
// order they are submitted, also when the writer is destroyed without finish(). After a failed
// write nothing more is written and the failure's errno comes back from submit() or finish().
class OverlappedWriter {
public:
    // buffers of bufferSize bytes each, plus slack room the caller may scribble on.
    OverlappedWriter(int fd, std::size_t bufferSize, std::size_t slack, std::size_t buffers = 3);
    ~OverlappedWriter();
    OverlappedWriter(const OverlappedWriter&) = delete;
    OverlappedWriter& operator=(const OverlappedWriter&) = delete;

    std::size_t bufferSize() const { return bufferSize_; }
    // The buffer to fill next; it is free once this returns.
    char* next();
    // Queues the first size bytes of the buffer from next(). Returns 0 or the errno of a failed
    // earlier write.
    int submit(std::size_t size);
    // Waits until everything submitted is written. Returns 0 or the errno of a failed write.
    int finish();

private:
    int write(std::size_t buffer);  // 0 or the errno of the failed write
    void run();

    int fd_;
    std::size_t bufferSize_;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::vector<std::size_t> sizes_;
    std::atomic<std::size_t> filled_{0};   // buffers submitted
    std::atomic<std::size_t> written_{0};  // buffers written
    std::atomic<int> error_{0};
    std::atomic<bool> stopping_{false};
    std::size_t stopAt_ = 0;  // buffers submitted when stopping
    std::thread thread_;
};

}  // namespace tessaline
