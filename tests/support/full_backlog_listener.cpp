/*
 * Listens on a loopback port and fills its accept queue with connections of its own, until one no
 * longer completes. The fillers stay open for the object's lifetime, and since accept is never
 * called, the queue does not drain.
 */
#include "support/full_backlog_listener.hpp"

#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

namespace ruvo::test {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Starts a connection; true once the handshake completed within a short wait.
bool connects(int socket, std::uint16_t port) {
    const auto address = loopback(port);
    ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    pollfd waiting{.fd = socket, .events = POLLOUT, .revents = 0};
    if (::poll(&waiting, 1, 300) != 1) return false;
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
    // poll also wakes for a failed connection, so the socket's own error decides.
    return error == 0;
}

}  // namespace

FullBacklogListener::FullBacklogListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it was.
    auto address = loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("FullBacklogListener: could not listen");
    }
    port_ = ntohs(address.sin_port);
    // Fill the accept queue until a connection stays pending: from then on SYNs are dropped.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        fillers_.push_back(filler);
        if (!connects(filler, port_)) return;
    }
    throw std::runtime_error("FullBacklogListener: the backlog never filled up");
}

FullBacklogListener::~FullBacklogListener() {
    for (int filler : fillers_) ::close(filler);
    if (listener_ >= 0) ::close(listener_);
}

std::string FullBacklogListener::url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

}  // namespace ruvo::test
