#include "files/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>

#include "files/descriptor_io.h"
#include "files/native_path.h"

namespace tessaline {
namespace {

void WriteAll(int fd, std::string_view bytes, std::u16string_view path) {
    if (const int error = WriteFully(fd, bytes)) throw FailureForPath(error, path);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The kernel's protected-symlinks rule: in a sticky folder that everybody may write to, a link
// is followed only when its owner is the follower or the folder's owner. Otherwise anybody could
// plant a link there that makes another user's run overwrite one of that user's files.
void RefusePlantedLink(const std::string& link, const struct stat& linkInfo) {
    const std::string folder = FolderOf(link);
    struct stat folderInfo {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0) return;
    const bool stickyAndOpen = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    if (stickyAndOpen && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folderInfo.st_uid)
        throw Failure(kPermissionDenied);
}

// The file a path finally names: symbolic links followed, even when the last one dangles. What
// the last look found is left in final (no file there: errno in lookError).
std::string ResolveLinks(std::string path, struct stat& final, int& lookError) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            lookError = errno;
            return path;
        }
        if (!S_ISLNK(info.st_mode)) {
            final = info;
            lookError = 0;
            return path;
        }
        RefusePlantedLink(path, info);
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (length < 0) {
            lookError = ::stat(path.c_str(), &final) == 0 ? 0 : errno;
            return path;
        }
        std::string link(buffer, static_cast<std::size_t>(length));
        if (!link.empty() && link[0] != '/') link = FolderOf(path) + link;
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

// Makes something under a fresh hidden name in the folder: make(path) is tried with new names
// while it fails with EEXIST. True with the name in path; false with errno (path empty).
template <class Make>
bool UnderHiddenName(const std::string& folder, std::string& path, Make make) {
    for (int attempt = 0;; ++attempt) {
        path = folder + std::string(AtomicFileWriter::kTemporaryPrefix) + RandomSuffix();
        if (make(path)) return true;
        if (errno != EEXIST || attempt > 100) {
            path.clear();
            return false;
        }
    }
}

// Creates a new hidden file in the folder; its path in path. -1 with errno on failure.
int CreateTemporary(const std::string& folder, mode_t mode, std::string& path) {
    int fd = -1;
    UnderHiddenName(folder, path, [&](const std::string& name) {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0;
    });
    return fd;
}

// Opens a new file in the folder that has no name yet: it shows up only when it is complete (see
// Name), and vanishes by itself if the process dies first. -1 where the file system (or a
// missing /proc, through which it is named) does not allow it.
int CreateUnnamed(const std::string& folder, mode_t mode) {
    static const bool nameable = ::access("/proc/self/fd", X_OK) == 0;
    if (!nameable) return -1;
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// Gives an unnamed file its name; false with errno on failure (EEXIST: a file has it already).
bool Name(int fd, const std::string& path) {
    // Straight from the descriptor where the kernel lets its opener do that (Linux 6.10 on),
    // else through /proc.
    static std::atomic<bool> fromDescriptor{true};
    if (fromDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
        fromDescriptor.store(false, std::memory_order_relaxed);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Where a copy that cannot live beside its target is kept.
std::string SpareFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// Extended attributes a rename would lose. The security labels are left aside: the new file
// gets its own from the system's policy.
bool HasExtendedAttributes(const std::string& path) {
    const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return false;
    std::unique_ptr<char[]> names(new char[static_cast<std::size_t>(size)]);
    const ssize_t got = ::listxattr(path.c_str(), names.get(), static_cast<std::size_t>(size));
    for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(std::strlen(names.get() + at)) + 1) {
        if (std::strncmp(names.get() + at, "security.", 9) != 0) return true;
    }
    return false;
}

// Copies the first size bytes of one file over the start of another; false with errno on
// failure.
bool CopyContent(int from, int to, off_t size) {
    char buffer[1 << 16];
    for (off_t at = 0; at < size;) {
        const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(to, buffer + done, static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
        at += got;
    }
    return true;
}

// The hidden files this process has open, for a signal handler to remove: fixed slots, each
// claimed by one writer and filled before it is marked in use.
constexpr int kSlots = 8;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 claimed, 2 holds a path
    char path[PATH_MAX];
};
Slot slots[kSlots];

int RememberTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int k = 0; k < kSlots; ++k) {
        int free = 0;
        if (!slots[k].state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(slots[k].path, path.c_str(), path.size() + 1);
        slots[k].state.store(2);
        return k;
    }
    return -1;
}

void ForgetTemporary(int& slot) {
    if (slot >= 0) slots[slot].state.store(0);
    slot = -1;
}

// Overwrites in place under way on any thread, and whether a terminating signal has come: the
// handler lets those overwrites finish, and none starts after it.
std::atomic<int> overwritesInPlace{0};
std::atomic<bool> ending{false};

// Holds back terminating signals while it lives, on this thread and (through the handler) on
// the others. Throws Failure when the process is ending already.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
        ++overwritesInPlace;
        if (ending.load()) {
            --overwritesInPlace;
            ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
            throw FailureFromErrno(EINTR);
        }
    }
    ~SignalsHeld() {
        --overwritesInPlace;
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t previous_;
};

}  // namespace

void AtomicFileWriter::RemoveTemporaryFilesNow() {
    for (Slot& slot : slots) {
        if (slot.state.load() == 2) ::unlink(slot.path);
    }
}

namespace {

void RemoveTemporaryFilesAndDie(int signal) {
    // An overwrite in place on another thread is let finish: no target is left half-written.
    ending.store(true);
    while (overwritesInPlace.load() != 0) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    AtomicFileWriter::RemoveTemporaryFilesNow();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void AtomicFileWriter::RemoveTemporaryFilesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        if (::signal(signal, RemoveTemporaryFilesAndDie) == SIG_IGN) ::signal(signal, SIG_IGN);
    }
}

AtomicFileWriter::AtomicFileWriter(std::u16string_view target, Durability durability,
                                   mode_t newFileMode, Known known)
    : target_(target), durability_(durability) {
    if (target_.empty()) throw Failure(kBadFileNameOrNumber);
    struct stat existing {};
    int lookError = ENOENT;
    if (known == Known::KnownMissing)
        finalPath_ = NativePath(target);
    else
        finalPath_ = ResolveLinks(NativePath(target), existing, lookError);
    exists_ = lookError == 0;
    if (exists_ && !S_ISREG(existing.st_mode)) throw NotARegularFile(existing.st_mode, target_);
    // A read-only file stays unwritten, even for the superuser, as a read-only file would.
    if (exists_ && (::access(finalPath_.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0)) {
        throw FailureFromErrno(EACCES);
    }
    if (!finalPath_.empty() && finalPath_.back() == '/') throw FailureFromErrno(EISDIR);

    const mode_t mode = exists_ ? (existing.st_mode & 07777) : (newFileMode & 07777);
    if (!exists_) {
        // A new file is written without a name: nothing half-written is ever seen in the folder,
        // and the file system has one name fewer to make and take away.
        fd_ = CreateUnnamed(FolderOf(finalPath_), mode);
        if (fd_ >= 0) return;
    }
    fd_ = CreateTemporary(FolderOf(finalPath_), exists_ ? 0600 : mode, temporaryPath_);
    if (fd_ < 0) {
        // A folder that takes no new files: an existing file there can still be overwritten.
        const int error = errno;
        if (!exists_ || (error != EACCES && error != EPERM && error != EROFS))
            throw FailureForPath(error, target_);
        fd_ = CreateTemporary(SpareFolder(), 0600, temporaryPath_);
        if (fd_ < 0) throw FailureForPath(errno, target_);
        inPlace_ = true;
    }
    slot_ = RememberTemporary(temporaryPath_);
    if (!exists_ || inPlace_) return;
    // The new file takes the place of the old one, so it must be what the old one was: same
    // owner and mode. Where that cannot be (another owner, several links, extended attributes)
    // the old file is overwritten in place instead.
    inPlace_ = existing.st_nlink > 1 ||
               ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
                ::fchown(fd_, existing.st_uid, existing.st_gid) != 0) ||
               HasExtendedAttributes(finalPath_);
    if (!inPlace_) ::fchmod(fd_, mode);
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    ForgetTemporary(slot_);
}

bool AtomicFileWriter::flushes() const {
    return durability_ == Durability::Flushed || exists_;
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0) throw Failure(kBadFileNameOrNumber);
    WriteAll(fd_, bytes, target_);
}

void AtomicFileWriter::startOver() {
    if (fd_ < 0) throw Failure(kBadFileNameOrNumber);
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0)
        throw FailureForPath(errno, target_);
}

void AtomicFileWriter::applyModificationTime(int fd) const {
    if (!modified_) return;
    const timespec times[2] = {{0, UTIME_OMIT}, *modified_};
    if (::futimens(fd, times) != 0) throw FailureForPath(errno, target_);
}

void AtomicFileWriter::commit() {
    if (fd_ < 0) throw Failure(kBadFileNameOrNumber);
    // On disk before it takes the old content's place: a late I/O error shows here, not after
    // the old content is gone.
    if (flushes() && ::fdatasync(fd_) != 0 && errno != EINVAL) throw FailureForPath(errno, target_);
    if (inPlace_) {
        commitInPlace();
        return;
    }
    rename();
}

void AtomicFileWriter::rename() {
    applyModificationTime(fd_);
    struct stat info {};
    if (::fstat(fd_, &info) == 0) identity_ = {info.st_dev, info.st_ino};
    bool namedTarget = false;
    if (temporaryPath_.empty()) {
        // The unnamed file takes its name. Should a file have turned up there since this writer
        // looked, it is replaced as a rename would replace it: through a hidden name.
        namedTarget = Name(fd_, finalPath_);
        if (!namedTarget) {
            if (errno != EEXIST ||
                !UnderHiddenName(FolderOf(finalPath_), temporaryPath_,
                                 [&](const std::string& name) { return Name(fd_, name); }))
                throw FailureForPath(errno, target_);
            slot_ = RememberTemporary(temporaryPath_);
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        if (namedTarget) ::unlink(finalPath_.c_str());  // the new file just made, not whole
        throw FailureForPath(error, target_);
    }
    if (namedTarget) return;
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0)
        throw FailureForPath(errno, target_);
    temporaryPath_.clear();
    ForgetTemporary(slot_);
}

void CommitGroup::add(std::unique_ptr<AtomicFileWriter> writer, Item item) {
    if (!writer->replacesExistingFile() || !writer->renames()) {
        try {
            writer->commit();
        } catch (const Failure& failure) {
            committed_(item, &failure);
            return;
        }
        committed_(item, nullptr);
        return;
    }
    if (pendingFor(item.output)) commitAll();
    pending_.emplace_back(std::move(writer), std::move(item));
    if (pending_.size() >= kMaxPending) commitAll();
}

bool CommitGroup::pendingFor(std::u16string_view output) const {
    for (const auto& [writer, item] : pending_) {
        if (item.output == output) return true;
    }
    return false;
}

void CommitGroup::commitAll() {
    std::vector<std::pair<std::unique_ptr<AtomicFileWriter>, Item>> group;
    group.swap(pending_);
    // One flush per file system: everything written to it is on disk before any rename.
    std::vector<std::pair<dev_t, int>> flushed;  // device, errno of its flush (0: done)
    for (auto& [writer, item] : group) {
        struct stat info {};
        if (::fstat(writer->fd_, &info) != 0) continue;
        bool known = false;
        for (const auto& [device, error] : flushed)
            known = known || device == info.st_dev;
        if (!known) flushed.emplace_back(info.st_dev, ::syncfs(writer->fd_) == 0 ? 0 : errno);
    }
    for (auto& [writer, item] : group) {
        struct stat info {};
        int error = ::fstat(writer->fd_, &info) == 0 ? 0 : errno;
        for (const auto& [device, flushError] : flushed) {
            if (device == info.st_dev && flushError != 0) error = flushError;
        }
        try {
            if (error != 0) throw FailureForPath(error, item.output);
            writer->rename();
        } catch (const Failure& failure) {
            writer.reset();  // the hidden file goes; the target stays as it was
            committed_(item, &failure);
            continue;
        }
        committed_(item, nullptr);
    }
}

void AtomicFileWriter::commitInPlace() {
    const SignalsHeld held;  // the target is never left half-written by an interruption
    const int target = ::open(finalPath_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (target < 0) throw FailureForPath(errno, target_);
    struct stat old {};
    struct stat now {};
    std::string backupPath;
    int backup = -1;
    int backupSlot = -1;
    const auto fail = [&](int error) {
        ForgetTemporary(backupSlot);
        if (backup >= 0) ::close(backup);
        if (!backupPath.empty()) ::unlink(backupPath.c_str());
        ::close(target);
        throw FailureForPath(error, target_);
    };
    if (::fstat(target, &old) != 0 || ::fstat(fd_, &now) != 0) fail(errno);
    identity_ = {old.st_dev, old.st_ino};
    if (!S_ISREG(old.st_mode)) {
        ::close(target);
        throw NotARegularFile(old.st_mode, target_);
    }
    // The old content is kept safe beside the new one until the target holds the new content.
    backup = CreateTemporary(FolderOf(temporaryPath_), 0600, backupPath);
    if (backup < 0) fail(errno);
    backupSlot = RememberTemporary(backupPath);
    if (!CopyContent(target, backup, old.st_size) || (flushes() && ::fdatasync(backup) != 0))
        fail(errno);
    if (!CopyContent(fd_, target, now.st_size) || ::ftruncate(target, now.st_size) != 0 ||
        (flushes() && ::fdatasync(target) != 0)) {
        const int error = errno;
        // Put the old content back; it is still whole in the backup.
        if (CopyContent(backup, target, old.st_size) && ::ftruncate(target, old.st_size) == 0) {
            fail(error);
        }
        ::close(backup);
        ::close(target);
        ForgetTemporary(backupSlot);  // the only copy of the old content: it must stay
        throw Failure(kDeviceIoError, DescriptionOf(kDeviceIoError) + u": the old content is in " +
                                          PathFromNative(backupPath));
    }
    ::close(backup);
    ::unlink(backupPath.c_str());
    ForgetTemporary(backupSlot);
    int error = 0;
    try {
        applyModificationTime(target);
    } catch (const Failure&) {
        error = errno;
    }
    if (::close(target) != 0 && error == 0) error = errno;
    discard();
    if (error != 0) throw FailureForPath(error, target_);
}

void AppendToFile(std::u16string_view path, std::string_view bytes) {
    const std::string native = NativePath(path);
    if (native.empty()) throw Failure(kBadFileNameOrNumber);
    const int fd = ::open(native.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        if (errno == EISDIR) throw Failure(kPathFileAccessError);
        throw FailureForPath(errno, path);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw NotARegularFile(info.st_mode, path);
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
