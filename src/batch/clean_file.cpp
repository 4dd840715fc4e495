#include "batch/clean_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "files/atomic_file.h"
#include "files/native_path.h"
#include "files/text_file.h"
#include "shell/paths.h"

namespace tessaline {
namespace {

constexpr std::size_t kReadBytes = 16 * kChunkCharacters;

// The source, opened for reading; closed when it goes.
class SourceFile {
public:
    explicit SourceFile(std::u16string_view path) : path_(path) {
        const std::string native = NativePath(path);
        if (native.empty()) throw Failure(kBadFileNameOrNumber);
        fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw FailureForPath(errno, path);
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
            ::close(fd_);
            throw Failure(kPathFileAccessError);
        }
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~SourceFile() { ::close(fd_); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Fills buffer with up to size bytes; fewer only at the end. Throws Failure.
    std::size_t read(char* buffer, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd_, buffer + got, size - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FailureForPath(errno, path_);
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

private:
    std::u16string path_;
    int fd_ = -1;
};

}  // namespace

std::u16string OutputPathFor(std::u16string_view outputFolder, std::u16string_view source) {
    std::u16string path(outputFolder);
    if (path.empty() || path.back() != Separator(PathStyle::Native))
        path += Separator(PathStyle::Native);
    return path + FileNameOfPath(source);
}

CleanOutcome CleanFile(Guard& guard, std::u16string_view source, std::u16string_view output,
                       const RunSieves& sieves,
                       const std::function<std::optional<KeepOption>()>& keepOption,
                       const CleanLines& lines) {
    CleanOutcome outcome;
    std::unique_ptr<SourceFile> file;
    if (!guard.step(lines.read, [&] { file = std::make_unique<SourceFile>(source); }))
        return outcome;

    const std::unique_ptr<char[]> buffer(new char[kReadBytes + ByteSieve::kSlack]);
    std::unique_ptr<AtomicFileWriter> writer;
    bool anyChunk = false;
    int writeLine = lines.writeAscii;
    // Chunk by chunk; an empty file is one empty chunk. The kept text of the chunks of one read
    // is packed to the front of the buffer (each chunk's result lands behind its source) and
    // handed to the file in one write.
    for (bool first = true;; first = false) {
        std::size_t got = 0;
        if (!guard.step(lines.read, [&] { got = file->read(buffer.get(), kReadBytes); }))
            return outcome;
        outcome.bytesRead += got;
        if (got == 0 && !first) break;
        std::size_t at = 0;
        std::size_t packed = 0;
        bool written = false;
        do {
            const std::size_t size = std::min(kChunkCharacters, got - at);
            if (const std::optional<KeepOption> option = keepOption()) {
                writeLine =
                    *option == KeepOption::PrintableASCII ? lines.writeAscii : lines.writeExtended;
                packed += sieves.of(*option).apply(buffer.get() + at, size, buffer.get() + packed);
                written = true;
            }
            at += size;
        } while (at < got);
        if (written) {
            // A chunk that cannot be written ends this file: the old output stays as it was.
            const bool ok = guard.step(writeLine, [&] {
                if (!writer)
                    writer = std::make_unique<AtomicFileWriter>(
                        output, AtomicFileWriter::Durability::Renamed);
                writer->write(std::string_view(buffer.get(), packed));
            });
            if (!ok) return outcome;
            anyChunk = true;
        }
        if (got < kReadBytes) break;
    }
    if (anyChunk && guard.step(writeLine, [&] { writer->commit(); })) outcome.written = true;
    return outcome;
}

}  // namespace tessaline
