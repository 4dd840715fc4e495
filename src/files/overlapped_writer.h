#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

#include "files/write_behind.h"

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

    // The buffer to fill next; it is free once this returns.
    char* next();
    // Queues the first size bytes of the buffer from next(). Returns 0 or the errno of a failed
    // earlier write.
    int submit(std::size_t size);
    // Waits until everything submitted is written. Returns 0 or the errno of a failed write.
    int finish();

private:
    void write(const char* buffer, std::size_t size);  // unless a write failed before

    int fd_;
    std::atomic<int> error_{0};
    WriteBehind behind_;
    char* next_ = nullptr;  // handed out by next(), not submitted yet
    // The thread starts with the second buffer: output that fits in one is written by the
    // caller at finish(), without a thread to start and stop.
    char* held_ = nullptr;
    std::size_t heldSize_ = 0;
    std::optional<std::size_t> lastQueued_;  // the ticket of the last buffer handed to the thread
};

}  // namespace tessaline
