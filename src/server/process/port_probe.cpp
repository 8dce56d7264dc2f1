#include "server/process/port_probe.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/unique_fd.hpp"

namespace ruvo::server {

Result<void> probe_local_port(std::uint16_t port) {
    const auto in_use = [port] {
        return fail(fmt::format("Local port {} is already in use. Stop the other server first.", port));
    };
    platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return in_use();
    // The JVM sets SO_REUSEADDR on its listeners on Linux, so a port whose last connections
    // linger in TIME_WAIT is free to the server. Linux still refuses a second listener on an
    // address someone listens on, which is what the probe must find.
    const int on = 1;
    (void)::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return in_use();
    if (::listen(socket.get(), 1) != 0) return in_use();
    return {};
}

}  // namespace ruvo::server
