#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/native_path.h"

namespace tessaline {
namespace {

constexpr std::size_t kReadBufferBytes = 1 << 20;

}  // namespace

TextFileReader::TextFileReader(std::u16string_view path, const CodePage& codePage)
    : path_(path), codePage_(codePage) {
    const std::string native = NativePath(path);
    if (native.empty()) throw Failure(kBadFileNameOrNumber);
    fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw FailureForPath(errno, path_);
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw Failure(kPathFileAccessError);
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    buffer_.reset(new char[kReadBufferBytes]);
}

TextFileReader::~TextFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool TextFileReader::fill() {
    bufferStart_ = bufferEnd_ = 0;
    while (!atEnd_) {
        const ssize_t got = ::read(fd_, buffer_.get(), kReadBufferBytes);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FailureForPath(errno, path_);
        }
        if (got == 0) {
            atEnd_ = true;
            break;
        }
        bufferEnd_ = static_cast<std::size_t>(got);
        bytesRead_ += bufferEnd_;
        return true;
    }
    return false;
}

bool TextFileReader::next(std::u16string& chunk) {
    chunk.clear();
    while (chunk.size() < kChunkCharacters) {
        if (bufferStart_ == bufferEnd_ && !fill()) break;
        const std::size_t take =
            std::min(kChunkCharacters - chunk.size(), bufferEnd_ - bufferStart_);
        codePage_.decodeAppend(std::string_view(buffer_.get() + bufferStart_, take), chunk);
        bufferStart_ += take;
    }
    if (chunk.empty() && gaveChunk_) return false;
    gaveChunk_ = true;
    return true;
}

ChunkList ReadTextFile(std::u16string_view path, const CodePage& codePage) {
    TextFileReader reader(path, codePage);
    ChunkList chunks;
    struct stat info {};
    if (::stat(NativePath(path).c_str(), &info) == 0 && info.st_size > 0) {
        chunks.reserve(static_cast<std::size_t>(info.st_size) / kChunkCharacters + 1);
    }
    std::u16string chunk;
    while (reader.next(chunk))
        chunks.push_back(std::move(chunk));
    return chunks;
}

void WriteTextFile(std::u16string_view text, std::u16string_view path, int chunkNumber,
                   const CodePage& codePage) {
    const std::string bytes = codePage.encode(text);
    if (chunkNumber >= 2) {
        AppendToFile(path, bytes);
        return;
    }
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

void PrintTextToFile(std::u16string_view text, std::u16string_view path, const CodePage& codePage) {
    std::string bytes = codePage.encode(text);
    bytes += "\r\n";
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

bool FileExists(std::u16string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(NativePath(path).c_str(), &info) == 0;
}

bool IsFolder(std::u16string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsExistingFile(std::u16string_view path, const CodePage& codePage) {
    if (path.empty() || path.back() == u'/' || path.back() == u'\\') return false;
    if (path.find_first_of(u"*?") != std::u16string_view::npos) return false;
    // Only names the code page can hold, as a name passed through 8-bit text would be.
    if (codePage.decode(codePage.encode(path)) != path) return false;
    const std::string native = NativePath(path);
#ifdef O_PATH
    const int fd = ::open(native.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool isFile = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    ::close(fd);
    return isFile;
#else
    struct stat info {};
    return ::stat(native.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
#endif
}

}  // namespace tessaline
