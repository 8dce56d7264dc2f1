/*
 * Plays a scripted router: a UDP peer and an HTTP peer, each with its own socket and serving
 * thread. The constructors open the sockets inside the router's namespace; a socket stays in the
 * namespace it was created in, so the threads need not enter it. A request is stored under the
 * mutex before the script or handler sees it, so once a client has its answer, requests() already
 * contains what it asked. The destructors set done_ and join the thread before closing its
 * sockets.
 */
#include "hand_router.hpp"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ruvo::netlab {
namespace {

sockaddr_in ipv4(const char* address, std::uint16_t port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &out.sin_addr);
    return out;
}

int bound_socket(int type, const char* address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    // Needed on both multicast sockets, as one holds the port on every address and the other on a
    // single address. It also lets a new HTTP peer take port 5000 while connections of the last
    // one linger in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    auto where = ipv4(address, port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) throw std::runtime_error("router bind failed");
    return fd;
}

// The 20 ms limit is what lets a serving loop notice done_ when no request comes.
bool readable(int fd) {
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, 20) == 1;
}

}  // namespace

RouterUdpPeer::RouterUdpPeer(const NetLab& lab, std::uint16_t port, bool multicast, Script script) : script_(std::move(script)) {
    {
        InNamespace router(lab, Node::router);
        // A socket bound to the router's own address would not receive datagrams sent to the
        // multicast group, hence 0.0.0.0.
        fd_ = bound_socket(SOCK_DGRAM, multicast ? "0.0.0.0" : router_lan_address, port);
        if (multicast) {
            ip_mreq group{};
            ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
            ::inet_pton(AF_INET, router_lan_address, &group.imr_interface);
            if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) throw std::runtime_error("multicast join failed");
            foreign_fd_ = bound_socket(SOCK_DGRAM, foreign_sender_address, port);
        }
    }
    // Started last, because serve() reads both descriptors without a lock.
    thread_ = std::thread([this] { serve(); });
}

RouterUdpPeer::~RouterUdpPeer() {
    done_ = true;
    thread_.join();
    ::close(fd_);
    if (foreign_fd_ >= 0) ::close(foreign_fd_);
}

std::vector<Datagram> RouterUdpPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RouterUdpPeer::serve() {
    while (!done_) {
        if (!readable(fd_)) continue;
        Datagram buffer(65536);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const auto got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        // An empty datagram gives 0, not an error, so it is recorded and answered like the others.
        if (got < 0) continue;
        buffer.resize(static_cast<std::size_t>(got));
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            index = requests_.size();
            requests_.push_back(buffer);
        }
        // The script runs outside the lock, so a slow one does not block requests().
        for (const auto& reply : script_(buffer, index)) {
            const int via = reply.from_foreign_sender && foreign_fd_ >= 0 ? foreign_fd_ : fd_;
            ::sendto(via, reply.bytes.data(), reply.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
        }
    }
}

RouterHttpPeer::RouterHttpPeer(const NetLab& lab, Handler handler) : handler_(std::move(handler)) {
    {
        InNamespace router(lab, Node::router);
        fd_ = bound_socket(SOCK_STREAM, router_lan_address, 5000);
    }
    if (::listen(fd_, 16) != 0) throw std::runtime_error("router listen failed");
    thread_ = std::thread([this] { serve(); });
}

RouterHttpPeer::~RouterHttpPeer() {
    done_ = true;
    thread_.join();
    ::close(fd_);
}

std::vector<HttpExchange> RouterHttpPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string RouterHttpPeer::response(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
           "\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void RouterHttpPeer::serve() {
    while (!done_) {
        if (!readable(fd_)) continue;
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // One at a time: the client under test sends its router requests one after another.
        answer(connection);
        ::close(connection);
    }
}

// Reads until the head and the announced body are in: with the blank line at 120 and a length of
// 300, that is 120 + 4 + 300 = 424 bytes. Two silent seconds or an early close drop the exchange
// unrecorded.
void RouterHttpPeer::answer(int connection) {
    std::string received;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    std::size_t wanted = 0;
    while (head_end == std::string::npos || received.size() < head_end + 4 + wanted) {
        pollfd watch{connection, POLLIN, 0};
        if (::poll(&watch, 1, 2000) != 1) return;
        const auto got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        received.append(buffer, static_cast<std::size_t>(got));
        if (head_end == std::string::npos && (head_end = received.find("\r\n\r\n")) != std::string::npos) {
            // Leaving out the first letter matches both "Content-Length:" and "content-Length:";
            // the 14 skipped below is the length of this text.
            const auto length_at = received.find("ontent-Length:");
            if (length_at != std::string::npos && length_at < head_end) wanted = std::stoul(received.substr(length_at + 14));
        }
    }
    HttpExchange exchange;
    const auto first_line_end = received.find("\r\n");
    const auto request_line = received.substr(0, first_line_end);
    exchange.method = request_line.substr(0, request_line.find(' '));
    // For "GET /rootDesc.xml HTTP/1.1" the path starts at 4 and the last space is at 17, so 17 - 3
    // - 1 = 13 characters are taken.
    exchange.path = request_line.substr(exchange.method.size() + 1, request_line.rfind(' ') - exchange.method.size() - 1);
    exchange.headers = received.substr(first_line_end + 2, head_end - first_line_end - 2);
    exchange.body = received.substr(head_end + 4);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(exchange);
    }
    const auto reply = handler_(exchange);
    for (std::size_t sent = 0; sent < reply.size();) {
        // send may take only part of the reply, hence the loop; MSG_NOSIGNAL turns a client that
        // has gone into an error instead of a signal that would end the test process.
        const auto wrote = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return;
        sent += static_cast<std::size_t>(wrote);
    }
}

}  // namespace ruvo::netlab
