#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_file.h"
#include "files/input_file.h"
#include "filter/codepage.h"
#include "shell/failure.h"

namespace tessaline {

// Files are 8-bit text in the program's code page, read in chunks of at most this many
// characters. No byte-order mark is recognised, skipped or written.
inline constexpr std::size_t kChunkCharacters = 65536;

using ChunkList = std::vector<std::u16string>;

// Reads a text file chunk by chunk: every chunk but the last holds kChunkCharacters characters,
// and an empty file gives one empty chunk. Memory stays at one read buffer whatever the size.
class TextFileReader {
public:
    TextFileReader(std::u16string_view path, const CodePage& codePage);  // throws Failure

    // The next chunk into chunk; false once the file is used up. Throws Failure.
    bool next(std::u16string& chunk);
    // The size of the file when it was opened, in bytes (and so in characters).
    std::uint64_t fileSize() const { return file_.size(); }

private:
    bool fill();

    InputFile file_;
    const CodePage& codePage_;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
    bool atEnd_ = false;
    bool gaveChunk_ = false;
};

// The whole file as its chunk list. Throws Failure.
ChunkList ReadTextFile(std::u16string_view path, const CodePage& codePage);

// Chunk number 1 or less replaces the file (created when missing), 2 or more appends to it.
// The text is written unchanged; characters the code page cannot hold become "?". A replacement
// never leaves the old content lost or half-written when it fails. Throws Failure.
void WriteTextFile(std::u16string_view text, std::u16string_view path, int chunkNumber,
                   const CodePage& codePage);

// Replaces the file with the text followed by CR LF. Throws Failure.
void PrintTextToFile(std::u16string_view text, std::u16string_view path, const CodePage& codePage);

// True when the path's modification time can be read.
bool FileExists(std::u16string_view path);
// True when the path names an existing folder.
bool IsFolder(std::u16string_view path);
// True when the path opens as an existing file (not a folder) under a name the code page holds;
// nothing is read or written.
bool IsExistingFile(std::u16string_view path, const CodePage& codePage);

}  // namespace tessaline
