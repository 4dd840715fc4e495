#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// Replaces a file without ever leaving it half-written: the new content goes to a hidden file
// beside the target and is renamed over it only when complete and on disk. The target keeps its
// permissions; a symbolic link is written through to the file it points at. Dropping the writer
// without commit() removes the new file and leaves the target as it was.
class AtomicFileWriter {
public:
    // Flushed: the new content is on disk before it takes the old one's place, so not even a
    // power cut can lose both. Renamed: the content is only handed to the file system, which
    // keeps the old file until the new one is complete (a full disk or an I/O error while
    // writing still leaves the old one as it was); this saves one disk flush per file, which a
    // batch of thousands of files cannot afford.
    enum class Durability { Flushed, Renamed };

    // Throws Failure: a read-only target is refused ("Permission denied"), as is a folder.
    explicit AtomicFileWriter(std::u16string_view target,
                              Durability durability = Durability::Flushed);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);  // throws Failure ("Disk full", "Device I/O error", ...)
    // The replacement takes this modification time, before it takes the target's place.
    void setModificationTime(const timespec& modified) { modified_ = modified; }
    void commit();  // throws Failure; the target is untouched on failure

    // The file name prefix of the files being written; a crash can only leave these behind.
    static constexpr std::string_view kTemporaryPrefix = ".~tessaline-";

private:
    void discard();

    std::u16string target_;
    std::string finalPath_;
    std::string temporaryPath_;
    Durability durability_;
    int fd_ = -1;
    std::optional<timespec> modified_;
};

// Appends bytes to a file, creating it when it is missing. Throws Failure.
void AppendToFile(std::u16string_view path, std::string_view bytes);

}  // namespace tessaline
