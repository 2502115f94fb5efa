// A file descriptor closed when its owner goes.
#ifndef ORINSHEET_DESCRIPTOR_H
#define ORINSHEET_DESCRIPTOR_H

#include <unistd.h>

#include <utility>

namespace orinsheet {

// Owns at most one descriptor, with -1 meaning none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    // The source is left holding -1, so only one owner ever closes the descriptor.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Swapping gives the old descriptor to the moved-from object, which closes it when it ends.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace orinsheet

#endif
