// The port probe against real sockets on the loopback.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/unique_fd.hpp"
#include "server/process/port_probe.hpp"

namespace ruvo::server {
namespace {

using platform::UniqueFd;

// `reuse` as the JVM sets it on its listeners.
UniqueFd listener_on(std::uint32_t host, std::uint16_t port = 0, bool reuse = false) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    if (reuse) ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << errno;
    EXPECT_EQ(::listen(fd.get(), 4), 0);
    return fd;
}

std::uint16_t port_of(const UniqueFd& fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

std::string in_use_text(std::uint16_t port) {
    return "Local port " + std::to_string(port) + " is already in use. Stop the other server first.";
}

TEST(PortProbe, RefusesAPortSomeoneListensOn) {
    for (const std::uint32_t host : {INADDR_LOOPBACK, INADDR_ANY}) {
        for (const bool reuse : {false, true}) {
            const UniqueFd other = listener_on(host, 0, reuse);
            const auto probed = probe_local_port(port_of(other));
            ASSERT_FALSE(probed) << host << " reuse " << reuse;
            EXPECT_EQ(probed.error(), in_use_text(port_of(other)));
        }
    }
}

TEST(PortProbe, AFreePortStaysFreeAfterTheProbe) {
    std::uint16_t port = 0;
    {
        const UniqueFd taken = listener_on(INADDR_LOOPBACK);
        port = port_of(taken);
    }
    ASSERT_TRUE(probe_local_port(port));
    ASSERT_TRUE(probe_local_port(port));  // the probe's own listener is gone
    const UniqueFd after = listener_on(INADDR_LOOPBACK, port);
    EXPECT_TRUE(after);
}

// A server that closed its players' connections leaves them in TIME_WAIT on its port; the JVM
// can listen there again at once, so a restart must not be refused.
TEST(PortProbe, ConnectionsLeftInTimeWaitDoNotCountAsInUse) {
    std::uint16_t port = 0;
    {
        const UniqueFd server = listener_on(INADDR_LOOPBACK, 0, true);
        port = port_of(server);
        UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        UniqueFd accepted(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(accepted);
        accepted.close();  // the server's side closes first and keeps the TIME_WAIT
        char byte = 0;
        EXPECT_EQ(::recv(client.get(), &byte, 1, 0), 0);
    }
    EXPECT_TRUE(probe_local_port(port));
}

}  // namespace
}  // namespace ruvo::server
