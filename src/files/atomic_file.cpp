#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "files/native_path.h"

namespace tessaline {
namespace {

void WriteAll(int fd, std::string_view bytes, std::u16string_view path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FailureForPath(errno, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The file a path finally names: symbolic links followed, even when the last one dangles.
std::string ResolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (length < 0) return path;
        std::string link(buffer, static_cast<std::size_t>(length));
        if (!link.empty() && link[0] != '/') {
            const std::size_t slash = path.rfind('/');
            link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
        path = link;
    }
    throw Failure(kPathFileAccessError);  // a loop of links
}

std::string RandomSuffix() {
    static thread_local std::mt19937_64 random(std::random_device{}());
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int k = 0; k < 10; ++k)
        suffix += digits[random() % 36];
    return suffix;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::u16string_view target, Durability durability)
    : target_(target), finalPath_(ResolveLinks(NativePath(target))), durability_(durability) {
    if (target_.empty()) throw Failure(kBadFileNameOrNumber);
    struct stat existing {};
    const bool exists = ::stat(finalPath_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw FailureFromErrno(EISDIR);
    // A read-only file stays unwritten, even for the superuser, as a read-only file would.
    if (exists && (::access(finalPath_.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0)) {
        throw FailureFromErrno(EACCES);
    }
    if (!finalPath_.empty() && finalPath_.back() == '/') throw FailureFromErrno(EISDIR);

    const std::size_t slash = finalPath_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : finalPath_.substr(0, slash + 1);
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporaryPath_ = folder + std::string(kTemporaryPrefix) + RandomSuffix();
        fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
            const int error = errno;
            temporaryPath_.clear();
            throw FailureForPath(error, target_);
        }
    }
    if (exists) {
        // The new file takes the place of the old one, so it takes its owner and mode too
        // (the mode given to open() was narrowed by the umask).
        if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0) { /* only root may */
        }
        ::fchmod(fd_, mode);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0) throw Failure(kBadFileNameOrNumber);
    WriteAll(fd_, bytes, target_);
}

void AtomicFileWriter::commit() {
    if (fd_ < 0) throw Failure(kBadFileNameOrNumber);
    // On disk before the rename, when asked: a late I/O error shows here, not after the old
    // content is gone.
    if (durability_ == Durability::Flushed && ::fdatasync(fd_) != 0 && errno != EINVAL) {
        throw FailureForPath(errno, target_);
    }
    if (modified_) {
        const timespec times[2] = {{0, UTIME_OMIT}, *modified_};
        if (::futimens(fd_, times) != 0) throw FailureForPath(errno, target_);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw FailureForPath(errno, target_);
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0)
        throw FailureForPath(errno, target_);
    temporaryPath_.clear();
}

void AppendToFile(std::u16string_view path, std::string_view bytes) {
    const std::string native = NativePath(path);
    if (native.empty()) throw Failure(kBadFileNameOrNumber);
    const int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EISDIR) throw Failure(kPathFileAccessError);
        throw FailureForPath(errno, path);
    }
    try {
        WriteAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw FailureForPath(errno, path);
}

}  // namespace tessaline
