#pragma once
// A loopback port nothing listens on at the moment of asking, for a test that hands the number
// to another process or binds it later. Taken below the kernel's ephemeral range: ports of
// bind(0) and of every outgoing connection come from that range, so under a parallel suite a
// number picked there is soon taken by another test's socket.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <stdexcept>

namespace ruvo::test {

inline bool loopback_port_free(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// 26000 to 31999: above the game's own 25565 to 25575, below the usual ephemeral start (32768).
inline std::uint16_t pick_free_loopback_port() {
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> spread(26000, 31999);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const auto port = static_cast<std::uint16_t>(spread(random));
        if (loopback_port_free(port)) return port;
    }
    throw std::runtime_error("no free loopback port");
}

}  // namespace ruvo::test
