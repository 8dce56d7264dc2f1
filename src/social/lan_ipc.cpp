#include "social/lan_ipc.hpp"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/json/dump.hpp"
#include "core/runtime.hpp"
#include "core/text/utf8.hpp"
#include "social/lan_ipc_layers.hpp"

namespace ruvo::social {

namespace {

constexpr auto ready_delay = std::chrono::milliseconds(800);

// An unset variable and one that is not valid UTF-8 are both "not set".
std::optional<std::string> unicode_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !core::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// Sleeps before it logs, so it is run through run_blocking and does not hold up the call to serve.
void announce_lan_ipc_ready(core::AppHandle& app, std::string ready_text, std::string local_address) {
    std::this_thread::sleep_for(ready_delay);
    lan_ipc_log(app, ready_text);
    lan_ipc_log(app, fmt::format("[LAN IPC] Bound socket local_addr={}", local_address));
    lan_ipc_log(app, "[LAN IPC] Warte auf POST von RuvoUI/Fabric…");
}

}  // namespace

// The limit is checked after each digit, so value is at most 65535 before the next multiplication
// and cannot overflow 32 bits. "+17474" gives 17474, "70000" fails at its last digit, and "+"
// alone gives nothing. Zero is returned as a value; lan_ipc_port refuses it.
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
    auto candidate = unicode_variable("RUVO_IPC_PORT");
    // Tried only when the first variable is not set; one that is set but empty or malformed does
    // not lead here and ends in the default port.
    if (!candidate) candidate = unicode_variable("VOSMAREL_IPC_PORT");
    if (!candidate) return default_lan_ipc_port;
    if (const auto port = parse_lan_ipc_port(*candidate); port && *port != 0) return *port;
    fmt::print(stderr, "[LAN IPC] Ungültiger RUVO_IPC_PORT=\"{}\". Fallback auf {}\n", *candidate,
               default_lan_ipc_port);
    return default_lan_ipc_port;
}

// The text is sent as a JSON string, so quotes and line breaks in it arrive escaped.
void lan_ipc_log(core::AppHandle& app, std::string_view text) {
    (void)app.emit("lan-ipc:log", json::dump_compact(nlohmann::ordered_json(std::string(text))));
}

std::unique_ptr<core::http_server::Server> run_lan_ipc_server(core::AppHandle& app, std::uint16_t port,
                                                              LanIpcLinks links) {
    const std::string address = fmt::format("127.0.0.1:{}", port);
    auto bound = core::http_server::Server::bind("127.0.0.1", port);
    if (!bound) {
        lan_ipc_log(app, fmt::format("[LAN IPC] FEHLER: {} konnte nicht gebunden werden: {}", address, bound.error()));
        lan_ipc_log(app, "[LAN IPC] Launcher ist NICHT empfangsbereit für RuvoUI.");
        return nullptr;
    }
    auto server = std::move(*bound);
    // Asked of the bound server, so the announcement names the address really in use.
    const std::string local = server->local_address();
    std::string ready = fmt::format(
        "[LAN IPC] Empfangsbereit auf http://{} (GET /friends, /presence-online, /notifications, /diagnose-status; "
        "POST /lan, /invite-to-world, /accept-world-invite, /reject-world-invite, /send-request, /accept-request, "
        "/block-user, /unblock-user, /remove-friend)",
        local);
    // The strings are captured by value because this function can return before the delayed
    // announcement runs; app is captured by reference and must still be alive then.
    core::run_blocking([&app, ready = std::move(ready), local] { announce_lan_ipc_ready(app, ready, local); },
                       std::string("lan-ipc ready announcement"));
    server->serve(lan_ipc_router(app, std::move(links)), lan_ipc_peer_admission(),
                  [&app](std::string error) { lan_ipc_log(app, fmt::format("[LAN IPC] Server gestoppt mit Fehler: {}", error)); });
    return server;
}

void start_lan_ipc_server(core::AppHandle& app, LanIpcLinks links) {
    const auto port = lan_ipc_port();
    lan_ipc_log(app, fmt::format("[LAN IPC] Starte lokalen Empfangs-Server auf 127.0.0.1:{}…", port));
    // The task may run after this function has returned, so it owns port and links. The lambda is
    // mutable so that links can be moved on to the router.
    core::spawn_task([&app, port, links = std::move(links)]() mutable {
        // The receiver lives as long as the process; nothing stops it.
        if (auto server = run_lan_ipc_server(app, port, std::move(links))) server->detach();
    }, std::string("lan-ipc server start"));
}

}  // namespace ruvo::social
