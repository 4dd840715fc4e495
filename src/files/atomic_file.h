#pragma once

#include <string>
#include <string_view>

namespace tessaline {

// Replaces a file without ever leaving it half-written: the new content goes to a hidden file
// beside the target and is renamed over it only when complete and on disk. The target keeps its
// permissions; a symbolic link is written through to the file it points at. Dropping the writer
// without commit() removes the new file and leaves the target as it was.
class AtomicFileWriter {
public:
    // Throws Failure: a read-only target is refused ("Permission denied"), as is a folder.
    explicit AtomicFileWriter(std::u16string_view target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);  // throws Failure ("Disk full", "Device I/O error", ...)
    void commit();                       // throws Failure; the target is untouched on failure

    // The file name prefix of the files being written; a crash can only leave these behind.
    static constexpr std::string_view kTemporaryPrefix = ".~tessaline-";

private:
    void discard();

    std::u16string target_;
    std::string finalPath_;
    std::string temporaryPath_;
    int fd_ = -1;
};

// Appends bytes to a file, creating it when it is missing. Throws Failure.
void AppendToFile(std::u16string_view path, std::string_view bytes);

}  // namespace tessaline
