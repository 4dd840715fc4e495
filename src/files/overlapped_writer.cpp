/*
 * Buffers pass from next() to submit() and then to a WriteBehind task, which writes them with
 * WriteFully and gives them back to the pool. error_ is shared between that thread and the caller,
 * and the first failure stops every later write.
 */
#include "files/overlapped_writer.h"

#include <utility>

#include "files/descriptor_io.h"

namespace tessaline {

OverlappedWriter::OverlappedWriter(int fd, std::size_t bufferSize, std::size_t slack,
                                   std::size_t buffers)
    : fd_(fd), behind_(bufferSize + slack, buffers) {}

OverlappedWriter::~OverlappedWriter() {
    finish();
}

char* OverlappedWriter::next() {
    if (next_) return next_;
    // A held first buffer is queued before a second is handed out, so it reaches the thread ahead
    // of anything submitted later and the order is kept.
    if (held_) {
        char* const held = std::exchange(held_, nullptr);
        lastQueued_ = behind_.queue([this, held, size = heldSize_] {
            write(held, size);
            behind_.giveBack(held);
        });
    }
    return next_ = behind_.takeBuffer();
}

int OverlappedWriter::submit(std::size_t size) {
    if (const int error = error_.load(std::memory_order_acquire)) return error;
    char* const buffer = std::exchange(next_, nullptr);
    // No ticket yet means this is the first buffer submitted.
    if (!lastQueued_) {
        held_ = buffer;
        heldSize_ = size;
        return 0;
    }
    lastQueued_ = behind_.queue([this, buffer, size] {
        write(buffer, size);
        behind_.giveBack(buffer);
    });
    return 0;
}

int OverlappedWriter::finish() {
    // held_ is set only when nothing has been queued, so no queued write can come before it.
    if (held_) {
        write(held_, heldSize_);
        behind_.giveBack(std::exchange(held_, nullptr));
    }
    if (lastQueued_) behind_.waitFor(*lastQueued_);
    return error_.load(std::memory_order_acquire);
}

void OverlappedWriter::write(const char* buffer, std::size_t size) {
    // After a failure, later buffers are still given back but not written.
    if (error_.load(std::memory_order_acquire) != 0) return;
    if (const int error = WriteFully(fd_, std::string_view(buffer, size)))
        error_.store(error, std::memory_order_release);
}

}  // namespace tessaline
