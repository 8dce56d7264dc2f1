/*
 * Talks to the lab's router and internet with plain blocking sockets, without the code under test.
 * A test sends raw NAT-PMP bytes with natpmp_raw_exchange and picks fields out of the answer with
 * the big-endian readers. GreetingListener accepts TCP connections on a thread of its own, so that
 * a test can block on the prober meanwhile; its destructor joins that thread.
 */
#pragma once
// Small blocking peers on the lab's PC for tests that talk to the routers without the check.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/address_v4.hpp>

#include "net_lab.hpp"

namespace ruvo::netlab {

inline boost::asio::ip::address_v4 pc_ipv4() { return boost::asio::ip::make_address_v4(pc_address); }

// One NAT-PMP request to the router on 10.77.0.1:5351 and its answer, if one came.
inline std::optional<std::vector<std::uint8_t>> natpmp_raw_exchange(std::span<const std::uint8_t> request) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in router{};
    router.sin_family = AF_INET;
    router.sin_port = htons(5351);
    ::inet_pton(AF_INET, router_lan_address, &router.sin_addr);
    std::optional<std::vector<std::uint8_t>> answer;
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&router), sizeof router) == static_cast<ssize_t>(request.size())) {
        pollfd watch{fd, POLLIN, 0};
        std::vector<std::uint8_t> buffer(1100);
        // Waits up to two seconds for one datagram; a timeout leaves answer empty.
        if (::poll(&watch, 1, 2000) == 1) {
            const auto got = ::recv(fd, buffer.data(), buffer.size(), 0);
            // An empty datagram still counts as an answer: the optional then holds an empty
            // vector.
            if (got >= 0) answer = std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got);
        }
    }
    ::close(fd);
    return answer;
}

// Bytes 0, 0, 0, 120 give 120. Each shifted byte is widened to unsigned first, since 0x80 or more
// shifted by 24 would not fit a signed int. The caller must make sure that at + 3 is inside the
// vector.
inline std::uint32_t be32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}
// Bytes 0x63, 0xdf give 0x63df, which is 25567.
inline std::uint16_t be16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// Stands where the direct listener would, on 10.77.0.2:25567: greets every connection.
class GreetingListener {
public:
    GreetingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(25567);
        ::inet_pton(AF_INET, pc_address, &where.sin_addr);
        // The socket listens before the constructor returns, so a connection made right afterwards
        // waits in the backlog even if the thread has not run yet.
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(fd_, 8) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // descriptor closed that the thread was using.
    ~GreetingListener() {
        done_ = true;
        thread_.join();
        ::close(fd_);
    }
    GreetingListener(const GreetingListener&) = delete;
    GreetingListener& operator=(const GreetingListener&) = delete;

    bool bound() const { return bound_; }

private:
    void serve() {
        while (!done_) {
            pollfd watch{fd_, POLLIN, 0};
            // The short timeout makes the loop look at done_ again about every 20 ms when nobody
            // connects.
            if (::poll(&watch, 1, 20) != 1) continue;
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            (void)::send(connection, "hello\n", 6, MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace ruvo::netlab
