/*
 * Carries bytes between one game socket and the front end on two threads. The reader pump turns
 * what it receives into outbound events; in the other direction the inbound listener fills the
 * ByteChannel and the writer pump drains it into the socket. The pumps meet only at the socket and
 * the channel, and each marks its own end there, so a session waiting on the channel wakes for
 * either.
 */
#include "relay/tunnel_bytes_connection.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace ruvo::relay {

std::string errno_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

std::optional<std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which by default ends the process.
        const auto written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno_text(errno);
        if (written == 0) return std::string("failed to write whole buffer");
        // With 10 bytes to send and 4 accepted, the next round sends the last 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

InboundListener::InboundListener(std::shared_ptr<core::AppHandle> app, const ProxyInstance& instance,
                                 std::shared_ptr<ByteChannel> channel)
    : app_(std::move(app)), channel_(std::move(channel)) {
    // The callback shares ownership of the channel but holds the instance by reference, so the
    // instance must outlive the listener.
    id_ = app_->listen(std::string(instance.inbound_event),
                       [&instance, channel = channel_](const std::string& payload) {
                           take_inbound_event(instance, *channel, payload);
                       });
}

InboundListener::~InboundListener() {
    app_->unlisten(id_);
    channel_->close_sending();
}

TunnelConnection::TunnelConnection(std::shared_ptr<core::AppHandle> app, const ProxyInstance& instance,
                                   std::shared_ptr<ByteChannel> channel, int fd)
    : app_(std::move(app)), instance_(instance), channel_(std::move(channel)), fd_(fd) {
    reader_ = std::thread([this] { read_pump(); });
    writer_ = std::thread([this] { write_pump(); });
}

TunnelConnection::~TunnelConnection() {
    // Shutting the channel wakes a writer blocked in pop, and shutting the socket wakes a reader
    // blocked in recv, so the joins can finish. The descriptor is closed after them, as its number
    // could be reused while a pump still held it.
    channel_->shut();
    ::shutdown(fd_, SHUT_RDWR);
    reader_.join();
    writer_.join();
    ::close(fd_);
}

void TunnelConnection::read_pump() {
    std::vector<char> buffer(65536);
    std::uint64_t chunk = 0;
    while (true) {
        const auto got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fmt::print(stderr, "{} Read error: {}\n", instance_.prefix, errno_text(errno));
            break;
        }
        if (got == 0) {
            fmt::print("{}\n", instance_.eof_line);
            break;
        }
        ++chunk;
        // Logs chunks 1, 2, 3, then 50, 100 and so on.
        if (instance_.logs_chunks && (chunk <= 3 || chunk % 50 == 0)) {
            fmt::print("{} → tunnel #{} bytes={}\n", instance_.prefix, chunk, got);
        }
        auto sent = app_->emit(instance_.outbound_event,
                               write_tunnel_bytes_payload({buffer.data(), static_cast<std::size_t>(got)}));
        if (!sent) {
            fmt::print(stderr, "{} Failed to emit {}: {}\n", instance_.prefix, instance_.outbound_event, sent.error());
            break;
        }
    }
    channel_->mark_reader_ended();
}

void TunnelConnection::write_pump() {
    while (auto bytes = channel_->pop()) {
        if (auto error = write_all(fd_, *bytes)) {
            fmt::print(stderr, "{} Write error: {}\n", instance_.prefix, *error);
            break;
        }
    }
    ::shutdown(fd_, SHUT_WR);  // the game sees the end of the stream
    channel_->close_receiving();
    channel_->mark_writer_ended();
}

}  // namespace ruvo::relay
