#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessaline {

// The rest of an open regular file, from its current offset to the size it has now, seen through
// memory mappings of a few MiB at a time, so its bytes are read where the page cache holds them
// instead of being copied out first. A file that shrinks while it is mapped cannot crash the
// program: the piece being worked on is abandoned and the caller reads on with read(), which
// finds the new end. The file offset follows the pieces consumed.
class MappedInput {
public:
    explicit MappedInput(int fd);  // nothing is mapped when fd is no regular file
    ~MappedInput();
    MappedInput(const MappedInput&) = delete;
    MappedInput& operator=(const MappedInput&) = delete;

    // True while there are mapped bytes left to consume.
    bool more() const { return at_ < end_; }

    // Hands the next piece of at most size bytes to use. Returns false, having consumed nothing
    // of it, when the file shrank beneath the piece or could not be mapped; more() is false then
    // and the caller goes on with read() from the file offset.
    bool consume(std::size_t size,
                 const std::function<void(const char* data, std::size_t size)>& use);

private:
    bool mapWindow();
    void unmap();

    int fd_;
    std::uint64_t at_ = 0;   // file offset of the next byte to consume
    std::uint64_t end_ = 0;  // file size when opened
    const char* window_ = nullptr;
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
};

}  // namespace tessaline
