#include "files/overlapped_writer.h"

#include <sched.h>

#include "files/descriptor_io.h"
#include "files/handover.h"

namespace tessaline {

OverlappedWriter::OverlappedWriter(int fd, std::size_t bufferSize, std::size_t slack,
                                   std::size_t buffers)
    : fd_(fd), bufferSize_(bufferSize), sizes_(buffers, 0) {
    for (std::size_t k = 0; k < buffers; ++k)
        buffers_.emplace_back(new char[bufferSize + slack]);
}

OverlappedWriter::~OverlappedWriter() {
    if (!thread_.joinable()) {
        finish();
        return;
    }
    // What was submitted is still written. The count then moves on by one more, which only
    // wakes the writer.
    stopAt_ = filled_.load(std::memory_order_relaxed);
    stopping_.store(true, std::memory_order_release);
    filled_.fetch_add(1, std::memory_order_release);
    filled_.notify_all();
    thread_.join();
}

char* OverlappedWriter::next() {
    const std::size_t filled = filled_.load(std::memory_order_relaxed);
    // The thread starts with the second buffer: output that fits in one is written by the
    // caller, without a thread to start and stop.
    if (filled > 0 && !thread_.joinable()) {
        const int callerCpu = ::sched_getcpu();
        thread_ = std::thread([this, callerCpu] {
            StartAwayFrom(callerCpu);
            run();
        });
    }
    AwaitChange(written_, [&] {
        return filled - written_.load(std::memory_order_acquire) < buffers_.size() ||
               error_.load(std::memory_order_acquire) != 0;
    });
    return buffers_[filled % buffers_.size()].get();
}

int OverlappedWriter::submit(std::size_t size) {
    if (const int error = error_.load(std::memory_order_acquire)) return error;
    const std::size_t filled = filled_.load(std::memory_order_relaxed);
    sizes_[filled % buffers_.size()] = size;
    filled_.store(filled + 1, std::memory_order_release);
    filled_.notify_all();
    return 0;
}

int OverlappedWriter::finish() {
    const std::size_t filled = filled_.load(std::memory_order_relaxed);
    if (!thread_.joinable()) {
        for (std::size_t written = written_.load(std::memory_order_relaxed);
             written < filled && error_.load(std::memory_order_relaxed) == 0; ++written) {
            if (const int error = write(written)) {
                error_.store(error, std::memory_order_relaxed);
            } else {
                written_.store(written + 1, std::memory_order_relaxed);
            }
        }
        return error_.load(std::memory_order_relaxed);
    }
    AwaitChange(written_, [&] {
        return written_.load(std::memory_order_acquire) == filled ||
               error_.load(std::memory_order_acquire) != 0;
    });
    return error_.load(std::memory_order_acquire);
}

int OverlappedWriter::write(std::size_t buffer) {
    return WriteFully(fd_, std::string_view(buffers_[buffer % buffers_.size()].get(),
                                            sizes_[buffer % buffers_.size()]));
}

void OverlappedWriter::run() {
    std::size_t written = written_.load(std::memory_order_acquire);
    for (;;) {
        AwaitChange(filled_, [&] {
            return stopping_.load(std::memory_order_acquire) ||
                   filled_.load(std::memory_order_acquire) > written;
        });
        if (stopping_.load(std::memory_order_acquire) && written == stopAt_) return;
        if (const int error = write(written)) {
            // Nothing more is written: the rest waits to be stopped. The count moves on all the
            // same, since a caller asleep on it wakes only when it changes.
            error_.store(error, std::memory_order_release);
            written_.fetch_add(1, std::memory_order_release);
            written_.notify_all();
            AwaitChange(filled_, [&] { return stopping_.load(std::memory_order_acquire); });
            return;
        }
        written_.store(++written, std::memory_order_release);
        written_.notify_all();
    }
}

}  // namespace tessaline
