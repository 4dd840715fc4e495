#include "files/mapped_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <mutex>

namespace tessaline {
namespace {

constexpr std::size_t kWindowBytes = 1 << 20;

// A bus error while touching a mapping: the file shrank. The thread that was in a piece jumps
// back out of it; any other bus error keeps its usual end.
thread_local sigjmp_buf* pieceJump = nullptr;

void OnBusError(int signal) {
    if (pieceJump) siglongjmp(*pieceJump, 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void CatchBusErrors() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = OnBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        ::sigaction(SIGBUS, &action, nullptr);
    });
}

}  // namespace

MappedInput::MappedInput(int fd) : fd_(fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || offset >= info.st_size) return;
    at_ = static_cast<std::uint64_t>(offset);
    end_ = static_cast<std::uint64_t>(info.st_size);
    CatchBusErrors();
}

MappedInput::~MappedInput() {
    unmap();
}

void MappedInput::unmap() {
    if (window_) ::munmap(const_cast<char*>(window_), windowSize_);
    window_ = nullptr;
}

bool MappedInput::mapWindow() {
    unmap();
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    windowStart_ = at_ / page * page;
    windowSize_ =
        static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, end_ - windowStart_));
    void* map =
        ::mmap(nullptr, windowSize_, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(windowStart_));
    if (map == MAP_FAILED) return false;
    window_ = static_cast<const char*>(map);
    return true;
}

bool MappedInput::consume(std::size_t size,
                          const std::function<void(const char*, std::size_t)>& use) {
    if (!more()) return false;
    if (!window_ || at_ >= windowStart_ + windowSize_) {
        if (!mapWindow()) {
            end_ = at_;
            return false;
        }
    }
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, windowStart_ + windowSize_ - at_));
    // A piece may be consumed inside another's (a look ahead in the same file): the outer one's
    // way out comes back after this one.
    sigjmp_buf* const outer = pieceJump;
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0) {
        pieceJump = outer;
        end_ = at_;  // the file shrank: read() takes over from here
        unmap();
        return false;
    }
    pieceJump = &jump;
    use(window_ + (at_ - windowStart_), piece);
    pieceJump = outer;
    at_ += piece;
    ::lseek(fd_, static_cast<off_t>(at_), SEEK_SET);
    return true;
}

}  // namespace tessaline
