/*
 * Reads a whole text file into UTF-16 chunks, writes text back in a file's encoding, and answers a
 * few stat questions about paths. TextFileReader owns an InputFile and settles its encoding at
 * construction, which leaves the file at its start. It then refills one 1 MiB byte buffer and
 * turns it into chunks of at most kChunkCharacters units, decoding UTF-8 itself or handing the
 * bytes to the code page. Under Auto, ReadTextFile reads as UTF-8 first and, at the first
 * malformed byte, reads the whole file again as code page text.
 */
#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "files/native_path.h"
#include "filter/utf8_validator.h"
#include "shell/unicode.h"

namespace tessaline {
namespace {

constexpr std::size_t kReadBufferBytes = 1 << 20;

}  // namespace

TextFileReader::TextFileReader(std::u16string_view path, const CodePage& codePage,
                               EncodingRule rule)
    : file_(path),
      codePage_(codePage),
      encoding_(DecideFileEncoding(file_, rule)),
      buffer_(new char[kReadBufferBytes]) {
    // DecideFileEncoding left the file at offset 0, so the mark is the first three bytes of the
    // first fill; they are stepped over so that no U+FEFF reaches the text.
    if (encoding_.byteOrderMark) {
        fill();
        bufferStart_ = std::min(kUtf8ByteOrderMark.size(), bufferEnd_);
    }
}

// Keeps the bytes not yet used, moved to the front, and reads behind them.
bool TextFileReader::fill() {
    const std::size_t left = bufferEnd_ - bufferStart_;
    std::memmove(buffer_.get(), buffer_.get() + bufferStart_, left);
    bufferStart_ = 0;
    const std::size_t room = kReadBufferBytes - left;
    // atEnd_ is set by the first short read, because InputFile::read returns fewer bytes than
    // asked only at the end. Later calls read nothing and only move leftover bytes. Example: if 2
    // bytes of a split character are left at the buffer's end, they move to offsets 0 and 1, and
    // up to 1 MiB − 2 bytes are read behind them.
    const std::size_t got = atEnd_ ? 0 : file_.read(buffer_.get() + left, room);
    atEnd_ = atEnd_ || got < room;
    bufferEnd_ = left + got;
    return got > 0;
}

void TextFileReader::nextUtf8(std::u16string& chunk) {
    const auto* data = reinterpret_cast<const unsigned char*>(buffer_.get());
    // Written through a pointer into the chunk at its full size, cut to what it got at the end.
    std::size_t at = chunk.size();
    chunk.resize(kChunkCharacters);
    char16_t* const out = chunk.data();
    while (at < kChunkCharacters) {
        // This is a character above U+FFFF whose pair did not fit at the end of the last chunk;
        // its low half starts this chunk.
        if (heldLowSurrogate_) {
            out[at++] = heldLowSurrogate_;
            heldLowSurrogate_ = 0;
            continue;
        }
        if (bufferStart_ == bufferEnd_ && !fill()) break;
        while (bufferStart_ < bufferEnd_ && at < kChunkCharacters) {
            if (data[bufferStart_] < 0x80) {  // a run of ASCII, most of most text
                // The run is bounded both by the bytes in the buffer and by the room left in the
                // chunk, so it never writes past kChunkCharacters.
                const std::size_t limit =
                    bufferStart_ + std::min(bufferEnd_ - bufferStart_, kChunkCharacters - at);
                const std::size_t end = FirstNonAsciiByte(data, bufferStart_, limit);
                std::copy(data + bufferStart_, data + end, out + at);
                at += end - bufferStart_;
                bufferStart_ = end;
                continue;
            }
            char32_t codePoint = 0;
            const int length =
                DecodeUtf8(data + bufferStart_, bufferEnd_ - bufferStart_, codePoint);
            // A zero length before the end of the file is a character cut off by the buffer's end.
            // fill() moves its bytes to the front and reads on, and the outer loop decodes it
            // again. At the end of the file, the same cut-off bytes fall to the malformed case
            // below.
            if (length == 0 && !atEnd_) {
                fill();  // the character runs on into the next read
                break;
            }
            if (length <= 0) {  // malformed: one replacement character per byte
                // Under Auto, ReadTextFile gives up on UTF-8 here and reads the file again as code
                // page text, so decoding stops.
                if (stopAtMalformed_) {
                    malformedSeen_ = true;
                    break;
                }
                out[at++] = u'\uFFFD';
                ++bufferStart_;
                continue;
            }
            anyNonAscii_ = true;
            bufferStart_ += static_cast<std::size_t>(length);
            if (codePoint < 0x10000) {
                out[at++] = static_cast<char16_t>(codePoint);
                continue;
            }
            // Example: U+1F600 less 0x10000 is 0xF600. 0xF600 >> 10 is 0x3D, which gives D83D, and
            // 0xF600 & 0x3FF is 0x200, which gives DE00.
            out[at++] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            const auto low = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            if (at < kChunkCharacters) {
                out[at++] = low;
            } else {
                heldLowSurrogate_ = low;
            }
        }
        if (malformedSeen_) break;
    }
    chunk.resize(at);
}

bool TextFileReader::next(std::u16string& chunk) {
    chunk.clear();
    if (encoding_.utf8) {
        nextUtf8(chunk);
    } else {
        // Each pass hands the code page at most as many bytes as there is room left in the chunk.
        while (chunk.size() < kChunkCharacters) {
            if (bufferStart_ == bufferEnd_ && !fill()) break;
            const std::size_t take =
                std::min(kChunkCharacters - chunk.size(), bufferEnd_ - bufferStart_);
            codePage_.decodeAppend(std::string_view(buffer_.get() + bufferStart_, take), chunk);
            bufferStart_ += take;
        }
    }
    // Only the first call may return an empty chunk, so an empty file still reads as one empty
    // chunk; after that, an empty chunk means the end.
    if (chunk.empty() && gaveChunk_) return false;
    gaveChunk_ = true;
    return true;
}

namespace {

ChunkList ReadAll(TextFileReader& reader) {
    ChunkList chunks;
    // This is a guess from the file's size: one chunk per kChunkCharacters bytes, plus one.
    chunks.reserve(static_cast<std::size_t>(reader.fileSize() / kChunkCharacters) + 1);
    std::u16string chunk;
    // The chunk in which a malformed byte turned up is not kept; ReadTextFile then drops all of
    // these chunks anyway.
    while (reader.next(chunk) && !reader.malformedSeen())
        chunks.push_back(std::move(chunk));
    return chunks;
}

}  // namespace

ChunkList ReadTextFile(std::u16string_view path, const CodePage& codePage, EncodingRule rule,
                       FileEncoding* encoding) {
    if (rule == EncodingRule::Auto) {
        // Read as UTF-8 on trust rather than looked at whole first: a malformed byte has the
        // file read again as code page text, which mostly shows itself at its first byte beyond
        // ASCII. A file with a byte-order mark is UTF-8 whatever follows.
        TextFileReader reader(path, codePage, EncodingRule::Utf8);
        // With a byte-order mark the file is UTF-8 whatever it holds, so malformed bytes become
        // U+FFFD instead of ending the read.
        if (!reader.encoding().byteOrderMark) reader.stopAtFirstMalformed();
        ChunkList chunks = ReadAll(reader);
        if (!reader.malformedSeen()) {
            // Pure ASCII that read without fault is reported as code page text.
            if (encoding)
                *encoding = reader.encoding().byteOrderMark || reader.anyNonAscii()
                                ? reader.encoding()
                                : kCodePageText;
            return chunks;
        }
        // The first reader has gone out of scope; the file is opened again and read from its start
        // as code page text.
        rule = EncodingRule::CodePage;
    }
    TextFileReader reader(path, codePage, rule);
    if (encoding) *encoding = reader.encoding();
    return ReadAll(reader);
}

ChunkList ReadTextFile(std::u16string_view path, const CodePage& codePage) {
    return ReadTextFile(path, codePage, EncodingRule::CodePage);
}

std::string EncodeText(std::u16string_view text, const CodePage& codePage, FileEncoding encoding) {
    return encoding.utf8 ? Utf8FromUtf16(text) : codePage.encode(text);
}

void WriteTextFile(std::u16string_view text, std::u16string_view path, int chunkNumber,
                   const CodePage& codePage, FileEncoding encoding) {
    std::string bytes = EncodeText(text, codePage, encoding);
    // Chunks numbered 2 and up are added to the file's end with no second byte-order mark. Any
    // lower number replaces the file through AtomicFileWriter.
    if (chunkNumber >= 2) {
        AppendToFile(path, bytes);
        return;
    }
    if (encoding.byteOrderMark) bytes.insert(0, kUtf8ByteOrderMark);
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

void WriteTextFile(std::u16string_view text, std::u16string_view path, int chunkNumber,
                   const CodePage& codePage) {
    WriteTextFile(text, path, chunkNumber, codePage, kCodePageText);
}

void PrintTextToFile(std::u16string_view text, std::u16string_view path, const CodePage& codePage,
                     FileEncoding encoding) {
    std::string bytes = EncodeText(text, codePage, encoding);
    if (encoding.byteOrderMark) bytes.insert(0, kUtf8ByteOrderMark);
    // Printed text always ends with CR LF, after any byte-order mark and the text.
    bytes += "\r\n";
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

void PrintTextToFile(std::u16string_view text, std::u16string_view path, const CodePage& codePage) {
    PrintTextToFile(text, path, codePage, kCodePageText);
}

bool FileExists(std::u16string_view path) {
    struct stat info {};
    // An empty path is false without a stat call. stat follows symbolic links, so a link that
    // points to nothing is false.
    return !path.empty() && ::stat(NativePath(path).c_str(), &info) == 0;
}

bool IsFolder(std::u16string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint64_t SizeOfFile(std::u16string_view path) {
    struct stat info {};
    // 0 stands both for an empty file and for one that cannot be looked at.
    if (path.empty() || ::stat(NativePath(path).c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool IsExistingFile(std::u16string_view path, const CodePage& codePage) {
    // Names that end in a separator or hold a wildcard are refused before the file system is
    // asked.
    if (path.empty() || path.back() == u'/' || path.back() == u'\\') return false;
    if (path.find_first_of(u"*?") != std::u16string_view::npos) return false;
    // Only names the code page can hold, as a name passed through 8-bit text would be.
    if (codePage.decode(codePage.encode(path)) != path) return false;
    const std::string native = NativePath(path);
#ifdef O_PATH
    // O_PATH opens the name without reading the file, so a file with no read permission still
    // counts. Anything that is not a folder counts as a file.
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
