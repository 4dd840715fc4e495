#include "files/overlapped_writer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessaline {

OverlappedWriter::OverlappedWriter(int fd, std::size_t bufferSize, std::size_t slack,
                                   std::size_t buffers)
    : fd_(fd), bufferSize_(bufferSize), sizes_(buffers, 0) {
    for (std::size_t k = 0; k < buffers; ++k)
        buffers_.emplace_back(new char[bufferSize + slack]);
    // Into a file the writer and the thread that fills its buffers each keep to a processor of
    // their own. Left to itself the scheduler often wakes one beside the other, and the two then
    // take turns on one processor: on two processors that costs a third of the run. (Into a
    // pipe the reader wants a processor too, and the scheduler is left to share them out.)
    cpu_set_t writerSet;
    CPU_ZERO(&writerSet);
    struct stat info {};
    const int here = ::sched_getcpu();
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && here >= 0 && here < CPU_SETSIZE &&
        ::pthread_getaffinity_np(::pthread_self(), sizeof callerSet_, &callerSet_) == 0 &&
        CPU_ISSET(here, &callerSet_) && CPU_COUNT(&callerSet_) >= 2) {
        cpu_set_t callerPinned;
        CPU_ZERO(&callerPinned);
        CPU_SET(here, &callerPinned);
        writerSet = callerSet_;
        CPU_CLR(here, &writerSet);
        caller_ = ::pthread_self();
        pinned_ = ::pthread_setaffinity_np(caller_, sizeof callerPinned, &callerPinned) == 0;
    }
    thread_ = std::thread([this, writerSet] {
        if (pinned_) ::pthread_setaffinity_np(::pthread_self(), sizeof writerSet, &writerSet);
        run();
    });
}

OverlappedWriter::~OverlappedWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (pinned_) ::pthread_setaffinity_np(caller_, sizeof callerSet_, &callerSet_);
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
