#pragma once
// Helpers of the LAN-world proxy tests: the process's own output as a file a test can read at
// any time, a plain loopback TCP peer for the game's side, and the bytes in recorded events.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "relay/tunnel_bytes.hpp"
#include "support/recording_app_handle.hpp"
#include "support/wait_until.hpp"

namespace ruvo::relay::proxy_test {

// Standard output or error sent to a file for the life of the object.
class OutputTap {
public:
    explicit OutputTap(int fd) : fd_(fd) {
        path_ = std::filesystem::temp_directory_path() /
                ("ruvo-tap-" + std::to_string(::getpid()) + "-" + std::to_string(fd) + ".txt");
        std::fflush(nullptr);
        saved_ = ::dup(fd_);
        const int file = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0600);
        ::dup2(file, fd_);
        ::close(file);
    }
    ~OutputTap() {
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        std::filesystem::remove(path_);
    }
    std::string text() const {
        std::fflush(nullptr);
        std::ifstream in(path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool has(std::string_view line) const { return text().find(line) != std::string::npos; }
    bool comes_to(std::string_view line) const {
        return ruvo::test::wait_until([&] { return has(line); });
    }

private:
    int fd_;
    int saved_ = -1;
    std::filesystem::path path_;
};

// A loopback listener standing in for the game's LAN world, or a plain client of the guest proxy.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

    static Socket listen_on(std::uint16_t port = 0, int receive_buffer = 0) {
        Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // As a game server does, so a closed connection's wait does not keep the port.
        const int yes = 1;
        ::setsockopt(s.fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (receive_buffer > 0) ::setsockopt(s.fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        const sockaddr_in address = loopback(port);
        if (::bind(s.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Socket();
        ::listen(s.fd_, 16);
        return s;
    }
    static Socket connect_to(std::uint16_t port) {
        Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = loopback(port);
        if (::connect(s.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Socket();
        return s;
    }
    std::uint16_t port() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    bool readable(int ms) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    Socket accept_within(int ms = 60000) const {
        if (!readable(ms)) return Socket();
        return Socket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    }
    void send_all(std::string_view bytes) const {
        while (!bytes.empty()) {
            const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Reads until `count` bytes came or the stream ended.
    std::string read_exactly(std::size_t count, int ms = 60000) const {
        std::string got;
        char buffer[65536];
        while (got.size() < count && readable(ms)) {
            const auto n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Everything up to the end of the stream; `ended` tells whether it ended within the limit.
    std::string read_to_end(bool& ended, int ms = 60000) const {
        std::string got;
        char buffer[65536];
        ended = false;
        while (readable(ms)) {
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ended = true;
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    int fd_;
};

inline std::vector<std::string> payloads_of(const ruvo::test::RecordingAppHandle& app, std::string_view event) {
    std::vector<std::string> found;
    for (const auto& recorded : app.events()) {
        if (recorded.name == event) found.push_back(recorded.payload_json);
    }
    return found;
}

// The bytes of every recorded `event`, joined.
inline std::string bytes_of(const ruvo::test::RecordingAppHandle& app, std::string_view event) {
    std::string all;
    for (const auto& payload : payloads_of(app, event)) all += read_tunnel_bytes_payload(payload).value();
    return all;
}

inline std::string reason(std::string_view text) { return R"({"reason":")" + std::string(text) + R"("})"; }

}  // namespace ruvo::relay::proxy_test
