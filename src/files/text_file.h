#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_file.h"
#include "files/input_file.h"
#include "files/text_encoding.h"
#include "filter/codepage.h"
#include "shell/failure.h"

namespace tessaline {

// Files are read in chunks of at most this many characters (UTF-16 code units). A file is 8-bit
// text in the program's code page unless its encoding rule finds it to be UTF-8; the byte-order
// mark of a UTF-8 file belongs to its encoding and is never part of the text.
inline constexpr std::size_t kChunkCharacters = 65536;

using ChunkList = std::vector<std::u16string>;

// Reads a text file chunk by chunk: every chunk but the last holds kChunkCharacters characters,
// and an empty file gives one empty chunk. Memory stays at one read buffer whatever the size.
class TextFileReader {
public:
    // Throws Failure. Under EncodingRule::Auto the whole file is looked at first.
    TextFileReader(std::u16string_view path, const CodePage& codePage,
                   EncodingRule rule = EncodingRule::CodePage);

    // The next chunk into chunk; false once the file is used up. Throws Failure.
    bool next(std::u16string& chunk);
    // The size of the file when it was opened, in bytes (and so in characters).
    std::uint64_t fileSize() const { return file_.size(); }
    // The encoding the file is read in.
    FileEncoding encoding() const { return encoding_; }
    // Read as UTF-8, the reader stops at the first malformed byte instead of giving U+FFFD for
    // it; malformedSeen() then tells that it did. anyNonAscii() tells whether a character beyond
    // ASCII was read.
    void stopAtFirstMalformed() { stopAtMalformed_ = true; }
    bool malformedSeen() const { return malformedSeen_; }
    bool anyNonAscii() const { return anyNonAscii_; }

private:
    bool fill();
    void nextUtf8(std::u16string& chunk);

    InputFile file_;
    const CodePage& codePage_;
    FileEncoding encoding_;
    char16_t heldLowSurrogate_ = 0;  // the second half of a pair cut by the end of a chunk
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
    bool atEnd_ = false;
    bool gaveChunk_ = false;
    bool stopAtMalformed_ = false;
    bool malformedSeen_ = false;
    bool anyNonAscii_ = false;
};

// The whole file as its chunk list, read as code page text. Throws Failure.
ChunkList ReadTextFile(std::u16string_view path, const CodePage& codePage);
// The same with the encoding chosen by the rule; encoding, when given, receives it. Under Auto
// the file is read as UTF-8 on trust and read again as code page text if that proves wrong.
ChunkList ReadTextFile(std::u16string_view path, const CodePage& codePage, EncodingRule rule,
                       FileEncoding* encoding = nullptr);

// The text in the encoding: code page text ("?" for what the code page cannot hold) or UTF-8
// (no byte-order mark).
std::string EncodeText(std::u16string_view text, const CodePage& codePage, FileEncoding encoding);

// Chunk number 1 or less replaces the file (created when missing), 2 or more appends to it.
// The text is written unchanged; characters the code page cannot hold become "?". A replacement
// never leaves the old content lost or half-written when it fails. Throws Failure.
void WriteTextFile(std::u16string_view text, std::u16string_view path, int chunkNumber,
                   const CodePage& codePage);
// The same in the encoding; chunk number 1 or less starts with its byte-order mark, if any.
void WriteTextFile(std::u16string_view text, std::u16string_view path, int chunkNumber,
                   const CodePage& codePage, FileEncoding encoding);

// Replaces the file with the text followed by CR LF, as code page text. Throws Failure.
void PrintTextToFile(std::u16string_view text, std::u16string_view path, const CodePage& codePage);
// The same in the encoding.
void PrintTextToFile(std::u16string_view text, std::u16string_view path, const CodePage& codePage,
                     FileEncoding encoding);

// True when the path's modification time can be read.
bool FileExists(std::u16string_view path);
// True when the path names an existing folder.
bool IsFolder(std::u16string_view path);
// The size of the file the path names, or 0 when it cannot be read.
std::uint64_t SizeOfFile(std::u16string_view path);
// True when the path opens as an existing file (not a folder) under a name the code page holds;
// nothing is read or written.
bool IsExistingFile(std::u16string_view path, const CodePage& codePage);

}  // namespace tessaline
