/*
 * Creates pipes and moves bytes through them, repeating calls that a signal interrupted.
 * make_pipe() yields the two ends, and the reader and writer classes each work on one. Both expect
 * a blocking descriptor: on a non-blocking one, EAGAIN comes back as an error.
 */
#include "platform/pipe.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace ruvo::platform {
namespace {

// Moves a descriptor that landed on 0, 1 or 2 (a parent started with closed streams) higher.
Result<UniqueFd> above_standard_streams(UniqueFd fd) {
    if (fd.get() > 2) return fd;
    // A duplicate does not inherit close-on-exec, so this call sets it anew; 3 is the lowest
    // number it may return.
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return os_error();
    return UniqueFd(moved);
}

}  // namespace

Result<std::size_t> PipeReader::read(std::span<char> buffer) {
    while (true) {
        const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return os_error();
    }
}

Result<std::string> PipeReader::read_to_end() {
    std::string all;
    std::array<char, 65536> buffer;
    while (true) {
        auto got = read(buffer);
        if (!got) return fail(got.error());
        if (*got == 0) return all;
        all.append(buffer.data(), *got);
    }
}

Result<void> PipeWriter::write_all(std::string_view data) {
    while (!data.empty()) {
        const long put = write_without_sigpipe(fd_.get(), data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return os_error();
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

Result<PipeEnds> make_pipe() {
    int fds[2];
    // The flag is set as the pipe is made, so a program started from another thread at that moment
    // cannot inherit an end and hold the pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return os_error();
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    auto read = above_standard_streams(std::move(read_end));
    if (!read) return fail(read.error());
    auto write = above_standard_streams(std::move(write_end));
    if (!write) return fail(write.error());
    return PipeEnds{std::move(*read), std::move(*write)};
}

long write_without_sigpipe(int fd, const char* data, std::size_t size) {
    // Block SIGPIPE in this thread for the write and take back one that the write raised.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending is not this write's and must stay. A second one would
    // merge with it, so nothing is taken back in that case.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
    const ssize_t put = ::write(fd, data, size);
    const int error = errno;
    if (put < 0 && error == EPIPE && !was_pending) {
        // Done while the signal is still blocked, since restoring the mask first would deliver it.
        // The zero timeout returns at once when none is pending, as when SIGPIPE is ignored.
        const timespec no_wait{};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    // The signal calls may have changed errno, and callers decide by it.
    errno = error;
    return put;
}

}  // namespace ruvo::platform
