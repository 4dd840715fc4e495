#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline {

// Which file a path names: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
    bool operator<(const FileIdentity& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// A regular file opened for reading from start to end; closed when it goes. Failures are the
// runtime's: a missing file 53, a missing folder 76, no access 70, a folder 75; anything else
// that is no regular file (a named pipe, a device) is refused without ever blocking or reading.
class InputFile {
public:
    explicit InputFile(std::u16string_view path);  // throws Failure
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Fills buffer with up to size bytes; fewer only at the end of the file, or where it ended
    // when it was opened (what was added since is not read). Throws Failure.
    std::size_t read(char* buffer, std::size_t size);
    // Where the next read starts, and a move to another place (the start: 0). Throw Failure.
    std::uint64_t offset() const;
    void seek(std::uint64_t offset);
    // The open descriptor, for reading the file through memory mappings.
    int descriptor() const { return fd_; }
    // True once everything the file held when it was opened has been read.
    bool readToItsSize() const { return size_ > 0 && read_ >= size_; }
    // The size the file had when it was opened.
    std::uint64_t size() const { return size_; }
    // Its permission bits, which a new copy of it should not exceed.
    mode_t permissions() const { return permissions_; }
    FileIdentity identity() const { return identity_; }
    // The modification time the file had when it was opened.
    const timespec& modified() const { return modified_; }

private:
    std::u16string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    mode_t permissions_ = 0;
    FileIdentity identity_;
    timespec modified_{};
    std::uint64_t read_ = 0;  // where the next read starts
};

}  // namespace tessaline
