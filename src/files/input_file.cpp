#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/native_path.h"

namespace tessaline {
namespace {

constexpr std::uint64_t kLargeFile = 1 << 20;

}  // namespace

InputFile::InputFile(std::u16string_view path) : path_(path) {
    const std::string native = NativePath(path);
    if (native.empty()) throw Failure(kBadFileNameOrNumber);
    // Non-blocking, so that a named pipe or a device cannot hold the open; what was opened is
    // then looked at before anything is read from it.
    fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) throw FailureForPath(errno, path_);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        throw FailureForPath(error, path_);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw NotARegularFile(info.st_mode);
    }
    modified_ = info.st_mtim;
    size_ = static_cast<std::uint64_t>(info.st_size);
    permissions_ = info.st_mode & 07777;
    identity_ = {info.st_dev, info.st_ino};
    // A small file comes in one read anyway; only a large one gains from a larger read-ahead.
    if (size_ >= kLargeFile) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
    ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd_, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FailureForPath(errno, path_);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        read_ += static_cast<std::uint64_t>(n);
        // The whole file as it was opened: no second call only to hear of its end.
        if (read_ == size_) break;
    }
    return got;
}

std::uint64_t InputFile::offset() const {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) throw FailureForPath(errno, path_);
    return static_cast<std::uint64_t>(at);
}

void InputFile::seek(std::uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw FailureForPath(errno, path_);
    read_ = offset;  // the end as opened is still where reading stops
}

}  // namespace tessaline
