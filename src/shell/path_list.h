#pragma once

#include <cstddef>
#include <string>

namespace tessaline {

// The batch list as the shared helpers see it: item texts in display order.
class PathList {
public:
    virtual ~PathList() = default;
    virtual std::size_t count() const = 0;
    virtual std::u16string item(std::size_t index) const = 0;  // index from 0
    virtual void add(const std::u16string& path) = 0;
};

}  // namespace tessaline
