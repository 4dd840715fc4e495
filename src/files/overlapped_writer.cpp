#include "files/overlapped_writer.h"

#include <unistd.h>

#include <cerrno>

namespace tessaline {

OverlappedWriter::OverlappedWriter(int fd, std::size_t bufferSize, std::size_t slack,
                                   std::size_t buffers)
    : fd_(fd), bufferSize_(bufferSize), sizes_(buffers, 0) {
    for (std::size_t k = 0; k < buffers; ++k)
        buffers_.emplace_back(new char[bufferSize + slack]);
    thread_ = std::thread([this] { run(); });
}

OverlappedWriter::~OverlappedWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

char* OverlappedWriter::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return filled_ - written_ < buffers_.size() || error_ != 0; });
    return buffers_[filled_ % buffers_.size()].get();
}

int OverlappedWriter::submit(std::size_t size) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (error_ != 0) return error_;
        sizes_[filled_ % buffers_.size()] = size;
        ++filled_;
    }
    changed_.notify_all();
    return 0;
}

int OverlappedWriter::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return written_ == filled_ || error_ != 0; });
    return error_;
}

void OverlappedWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return written_ < filled_ || stopping_; });
        if (written_ == filled_) return;  // stopping, nothing left
        const char* data = buffers_[written_ % buffers_.size()].get();
        std::size_t size = sizes_[written_ % buffers_.size()];
        lock.unlock();
        int error = 0;
        while (size > 0) {
            const ssize_t done = ::write(fd_, data, size);
            if (done < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            data += done;
            size -= static_cast<std::size_t>(done);
        }
        lock.lock();
        if (error != 0) {
            error_ = error;
            written_ = filled_;  // nothing more is written
        } else {
            ++written_;
        }
        changed_.notify_all();
    }
}

}  // namespace tessaline
