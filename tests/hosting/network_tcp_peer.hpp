#pragma once
// A loopback TCP peer for the direct-path tests: accepts on 127.0.0.1 and serves each connection
// on a thread of its own with the test's handler, which gets the connected descriptor. Plain
// blocking helpers read and write on such descriptors.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ruvo::hosting::testing {

using Bytes = std::vector<std::uint8_t>;

inline int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void send_all(int fd, const Bytes& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) return;
        at += static_cast<std::size_t>(sent);
    }
}

// Everything until the peer closes (or resets).
inline Bytes read_to_end(int fd) {
    Bytes all;
    std::uint8_t buffer[4096];
    for (;;) {
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return all;
        all.insert(all.end(), buffer, buffer + got);
    }
}

// Exactly `count` bytes, fewer when the peer closes first.
inline Bytes read_exactly(int fd, std::size_t count) {
    Bytes all(count);
    std::size_t at = 0;
    while (at < count) {
        const auto got = ::recv(fd, all.data() + at, count - at, 0);
        if (got <= 0) break;
        at += static_cast<std::size_t>(got);
    }
    all.resize(at);
    return all;
}

class TcpPeer {
public:
    using Handler = std::function<void(int fd, std::size_t index)>;

    explicit TcpPeer(Handler handler) : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0) {
            throw std::runtime_error("tcp listen");
        }
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~TcpPeer() {
        done_ = true;
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& thread : served_) thread.join();
        for (const int fd : open_) ::close(fd);
        ::close(fd_);
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    std::uint16_t port() const { return port_; }
    std::size_t accepted() const { return accepted_; }

private:
    void accept_loop() {
        while (!done_) {
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, 20) <= 0) continue;
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const std::size_t index = accepted_;
            {
                std::lock_guard lock(mutex_);
                open_.push_back(fd);
            }
            served_.emplace_back([this, fd, index] { handler_(fd, index); });
            ++accepted_;
        }
    }

    Handler handler_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> accepted_{0};
    std::mutex mutex_;
    std::vector<int> open_;  // closed at the end; handlers only read and write
    std::vector<std::thread> served_;
    std::thread acceptor_;
};

}  // namespace ruvo::hosting::testing
