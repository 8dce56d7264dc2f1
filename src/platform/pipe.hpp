#pragma once
// The parent's ends of a child's standard-stream pipes.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::platform {

// Reads what the child writes to its stdout or stderr.
class PipeReader {
public:
    explicit PipeReader(UniqueFd fd) : fd_(std::move(fd)) {}

    // Up to buffer.size() bytes; 0 once the child's end is closed.
    Result<std::size_t> read(std::span<char> buffer);
    // Everything until the child's end is closed.
    Result<std::string> read_to_end();

    int fd() const { return fd_.get(); }
    UniqueFd release() { return std::move(fd_); }  // for an event loop of the caller's
    void close() { fd_.close(); }

private:
    UniqueFd fd_;
};

// Feeds the child's stdin; closing it gives the child the end of its input.
class PipeWriter {
public:
    explicit PipeWriter(UniqueFd fd) : fd_(std::move(fd)) {}

    // Writes every byte. A child that no longer reads gives an error, never a SIGPIPE.
    Result<void> write_all(std::string_view data);

    int fd() const { return fd_.get(); }
    UniqueFd release() { return std::move(fd_); }
    void close() { fd_.close(); }

private:
    UniqueFd fd_;
};

struct PipeEnds {
    UniqueFd read;
    UniqueFd write;
};

// A pipe with both ends close-on-exec and above the standard stream numbers, so that setting
// up a child's streams can never overwrite one end with another.
Result<PipeEnds> make_pipe();

// write(2) that reports EPIPE instead of raising SIGPIPE, whatever this process does with that
// signal. Sets errno like write(2).
long write_without_sigpipe(int fd, const char* data, std::size_t size);

}  // namespace ruvo::platform
