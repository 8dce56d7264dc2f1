#pragma once
// A file descriptor that is closed when it goes out of scope.

#include <unistd.h>

#include <utility>

namespace ruvo::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes now and answers close's own result, for callers that must see a failed close.
    int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

    // Gives the descriptor up open, for one that must live as long as the process.
    int release() { return std::exchange(fd_, -1); }

private:
    void reset() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

    int fd_ = -1;
};

}  // namespace ruvo::platform
