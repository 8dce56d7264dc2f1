#pragma once
// A scripted UDP peer on 127.0.0.1 for the router and name-server fakes: every datagram it gets
// is recorded and handed to the script, whose datagrams go back to the sender.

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

using Datagram = std::vector<std::uint8_t>;

class ScriptedUdpPeer {
public:
    // Gets the request and its number (0 for the first); gives the answers to send back.
    using Script = std::function<std::vector<Datagram>(const Datagram& request, std::size_t index)>;

    explicit ScriptedUdpPeer(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("udp bind");
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedUdpPeer() {
        done_ = true;
        thread_.join();
        ::close(fd_);
    }
    ScriptedUdpPeer(const ScriptedUdpPeer&) = delete;
    ScriptedUdpPeer& operator=(const ScriptedUdpPeer&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<Datagram> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!done_) {
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, 20) <= 0) continue;
            Datagram buffer(65536);
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const auto got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 0) continue;
            buffer.resize(static_cast<std::size_t>(got));
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex_);
                index = requests_.size();
                requests_.push_back(buffer);
            }
            for (const auto& answer : script_(buffer, index)) {
                ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
            }
        }
    }

    Script script_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<Datagram> requests_;
    std::thread thread_;
};

}  // namespace ruvo::hosting::testing
