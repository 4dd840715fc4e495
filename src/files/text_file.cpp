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
    : file_(path), codePage_(codePage), buffer_(new char[kReadBufferBytes]) {}

bool TextFileReader::fill() {
    bufferStart_ = 0;
    bufferEnd_ = atEnd_ ? 0 : file_.read(buffer_.get(), kReadBufferBytes);
    atEnd_ = bufferEnd_ < kReadBufferBytes;
    return bufferEnd_ > 0;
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
    chunks.reserve(static_cast<std::size_t>(reader.fileSize() / kChunkCharacters) + 1);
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
