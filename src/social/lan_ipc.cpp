#include "social/lan_ipc.hpp"

#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace ruvo::social {

std::optional<std::uint16_t> parse_lan_ipc_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t lan_ipc_port() {
    const char* name = "RUVO_IPC_PORT";
    const char* value = std::getenv(name);
    if (!value) {
        name = "VOSMAREL_IPC_PORT";
        value = std::getenv(name);
    }
    if (!value || !*value) return default_lan_ipc_port;
    if (auto port = parse_lan_ipc_port(value)) return *port;
    fmt::print(stderr, "[RUVO] {}={:?} is not a port number; using {}\n", name, std::string(value),
               default_lan_ipc_port);
    return default_lan_ipc_port;
}

void start_lan_ipc_server(core::AppHandle&) {}

}  // namespace ruvo::social
