/*
 * Serves up to three pipes of a child in one poll() loop on the calling thread. pump_streams()
 * makes them non-blocking, then lets feed_once() or drain_once() do a single transfer per ready
 * pipe and round, so a busy pipe cannot starve the others or the deadline check. A finished pipe
 * is reset, and the loop ends when none is left. The streams are passed by value, so pipes still
 * open go when the call returns.
 */
#include "platform/output_pump.hpp"

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ruvo::platform::detail {
namespace {

// POLLHUP and POLLERR are reported unasked and can come without POLLIN or POLLOUT; the read or
// write that follows then meets the end or the error.
constexpr short ready_or_ended = POLLIN | POLLOUT | POLLHUP | POLLERR;

Result<void> make_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return os_error();
    return {};
}

template <class Pipe>
Result<void> make_nonblocking(const std::optional<Pipe>& pipe) {
    if (!pipe) return {};
    return make_nonblocking(pipe->fd());
}

// One read from a ready pipe; the pipe goes when the child's end is closed.
Result<void> drain_once(std::optional<PipeReader>& pipe, const ChunkSink& sink) {
    // One buffer per thread, overwritten by the next read, so a sink must copy what it wants to
    // keep.
    static thread_local std::array<char, 65536> buffer;
    const ssize_t got = ::read(pipe->fd(), buffer.data(), buffer.size());
    if (got > 0) {
        if (sink) sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    } else if (got == 0) {
        pipe.reset();
    } else if (errno != EAGAIN && errno != EINTR) {
        return os_error();
    }
    return {};
}

// One write to a ready pipe. A child that closed its input just does not get the rest.
Result<void> feed_once(std::optional<PipeWriter>& pipe, std::string_view& data) {
    if (!data.empty()) {
        const long put = write_without_sigpipe(pipe->fd(), data.data(), data.size());
        // A write may take only a part: of 100,000 bytes with 65,536 taken, 34,464 stay for later
        // rounds.
        if (put > 0) data.remove_prefix(static_cast<std::size_t>(put));
        else if (put < 0 && errno == EPIPE) data = {};
        else if (put < 0 && errno != EAGAIN && errno != EINTR) return os_error();
    }
    if (data.empty()) pipe.reset();
    return {};
}

int poll_timeout(const Deadline& deadline) {
    if (!deadline) return -1;
    const auto left = *deadline - std::chrono::steady_clock::now();
    // Rounded up, so that 0.4 ms left sleeps for 1 ms instead of spinning on 0. The cap keeps the
    // value within int; with 90 s left, poll() returns after 60 s at the latest and the loop asks
    // again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

}  // namespace

Deadline deadline_after(std::optional<std::chrono::milliseconds> time_limit) {
    if (!time_limit) return std::nullopt;
    return std::chrono::steady_clock::now() + *time_limit;
}

Result<bool> pump_streams(Process& process, PumpStreams streams, Deadline deadline) {
    for (auto made : {make_nonblocking(streams.input), make_nonblocking(streams.out),
                      make_nonblocking(streams.err)}) {
        if (!made) return fail(made.error());
    }
    if (streams.input && streams.input_data.empty()) streams.input.reset();
    while (streams.input || streams.out || streams.err) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            (void)process.kill();
            return true;
        }
        // Slots: 0 input, 1 stdout, 2 stderr; a descriptor of -1 is skipped by poll().
        std::array<pollfd, 3> slots{{
            {streams.input ? streams.input->fd() : -1, POLLOUT, 0},
            {streams.out ? streams.out->fd() : -1, POLLIN, 0},
            {streams.err ? streams.err->fd() : -1, POLLIN, 0},
        }};
        if (::poll(slots.data(), slots.size(), poll_timeout(deadline)) < 0) {
            if (errno == EINTR) continue;
            return os_error();
        }
        Result<void> moved;
        // poll() reports no events for a skipped slot, so a pipe that is gone is not touched here
        // or below.
        if (slots[0].revents & ready_or_ended) {
            moved = feed_once(streams.input, streams.input_data);
        }
        if (moved && (slots[1].revents & ready_or_ended)) {
            moved = drain_once(streams.out, streams.on_out);
        }
        if (moved && (slots[2].revents & ready_or_ended)) {
            moved = drain_once(streams.err, streams.on_err);
        }
        if (!moved) return fail(moved.error());
    }
    return false;
}

}  // namespace ruvo::platform::detail
