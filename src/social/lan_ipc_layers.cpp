/*
 * Decides who may talk to the receiver and records when the mod last did. At connection time the
 * admission check looks up the owner of the peer's socket in the kernel's TCP tables. Per request,
 * the host guard checks the headers and answers 403 itself instead of calling `next`, while the
 * log layer prints the request and then calls `next` in every case. The time of the last contact
 * goes to the shared RUVOUI_LAST_SEEN_MS.
 */
#include "social/lan_ipc_layers.hpp"

#include <chrono>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "core/unix_time.hpp"
#include "social/lan_ipc.hpp"
#include "social/ruvoui_contact.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;

namespace {

bool is_contact_path(std::string_view path) {
    static constexpr std::string_view contact[] = {
        "/lan", "/lan/", "/friends", "/friends/", "/presence", "/presence/", "/presence-online",
        "/presence-online/", "/notifications", "/notifications/"};
    for (const auto known : contact)
        if (path == known) return true;
    // A prefix test, so the voice paths count without being listed one by one.
    return path.starts_with("/voice");
}

bool is_quiet(std::string_view method, std::string_view path) {
    static constexpr std::string_view quiet[] = {
        "/friends", "/friends/", "/presence-online", "/presence-online/", "/notifications", "/notifications/",
        "/voice/state", "/voice/state/"};
    // Only GET polls are quiet; a POST to /friends is still printed.
    if (method != "GET") return false;
    for (const auto known : quiet)
        if (path == known) return true;
    return false;
}

bool visible_ascii(std::string_view text) {
    for (const unsigned char c : text)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
    return true;
}

}  // namespace

bool lan_ipc_host_passes(const core::http::Headers& headers, std::uint16_t port) {
    if (headers.contains("Origin")) return false;
    const auto host = headers.get("Host");
    // A missing Host, or one with bytes other than tab and 0x20 to 0x7E, becomes the empty string,
    // which equals neither accepted form. For port 5000, `LOCALHOST:5000` passes and plain
    // `localhost` does not, because the port is part of the comparison.
    const std::string seen = host && visible_ascii(*host) ? core::to_lower_ascii(*host) : std::string();
    return seen == fmt::format("127.0.0.1:{}", port) || seen == fmt::format("localhost:{}", port);
}

bool lan_ipc_fetch_passes(const core::http::Headers& headers, std::string_view path) {
    const auto site = headers.get("Sec-Fetch-Site");
    if (!site || *site == "none") return true;
    const bool oauth = path == "/discord-oauth" || path == "/discord-oauth/";
    // A missing Sec-Fetch-Mode compares unequal to the text, so the request is refused.
    return oauth && headers.get("Sec-Fetch-Mode") == "navigate";
}

http_server::Response lan_ipc_forbidden() { return http_server::text_response(403, "Forbidden"); }

http_server::Response lan_ipc_host_guard(http_server::Request& request, const http_server::Handler& next) {
    if (!lan_ipc_host_passes(request.headers, lan_ipc_port())) return lan_ipc_forbidden();
    if (!lan_ipc_fetch_passes(request.headers, request.path)) return lan_ipc_forbidden();
    return next(request);
}

http_server::Response lan_ipc_request_log(http_server::Request& request, const http_server::Handler& next) {
    // Stamped before `next` runs, so contact counts even when the handler then answers with an
    // error.
    if (is_contact_path(request.path)) RUVOUI_LAST_SEEN_MS.store(core::unix_time_ms());
    if (!is_quiet(request.method, request.path)) {
        const bool oauth = request.path == "/discord-oauth" || request.path == "/discord-oauth/";
        // For the Discord redirect the path stands in for the full target, which keeps its query
        // out of the printed line.
        fmt::print("[LAUNCHER REQ] {} {} (content-type={})\n", request.method, oauth ? request.path : request.target,
                   core::debug_option(request.headers.get("Content-Type")));
        std::fflush(stdout);
    }
    return next(request);
}

http_server::Response handle_unmatched_request(const http_server::Request& request) {
    // The path list is fixed text and does not follow the router's registrations.
    const auto text = fmt::format(
        "[LAUNCHER REQ] Unmatched {} {}. Expected /lan, /friends, /presence-online, /notifications, /presence, "
        "/invite-to-world, /voice/*, /discord-oauth, /discord-status, /send-request, /accept-request, /block-user, "
        "/unblock-user, /remove-friend, /diagnose-status",
        request.method, request.target);
    fmt::print(stderr, "{}\n", text);
    fmt::print("{}\n", text);
    std::fflush(stdout);
    return http_server::text_response(404, text);
}

namespace {

// Both tables: a client on a dual-stack socket (Java's default) is listed in tcp6 as
// ::ffff:127.0.0.1.
std::optional<unsigned> peer_uid_in(const char* table_path, std::uint16_t peer_port, std::uint16_t server_port) {
    // A table that cannot be opened yields no lines, and so nullopt.
    std::ifstream table(table_path);
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned uid = 0;
        // The uid is the eighth column, so the seven before it are read even where they are
        // unused. A line that does not fit is skipped.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        const auto port_of = [](const std::string& address) -> long {
            const auto colon = address.rfind(':');
            // The port is the hexadecimal part after the last colon: `0100007F:1F90` gives 0x1F90,
            // which is 8080. Without a colon, -1 matches no 16-bit port.
            return colon == std::string::npos ? -1 : std::strtol(address.c_str() + colon + 1, nullptr, 16);
        };
        // Both ends of a loopback connection have a row, with the ports swapped. Matching the
        // peer's port as the local one picks the client's row, not the server's own.
        if (port_of(local) == peer_port && port_of(remote) == server_port) return uid;
    }
    return std::nullopt;
}

}  // namespace

std::optional<unsigned> loopback_peer_uid(std::uint16_t peer_port, std::uint16_t server_port) {
    if (auto uid = peer_uid_in("/proc/net/tcp", peer_port, server_port)) return uid;
    return peer_uid_in("/proc/net/tcp6", peer_port, server_port);
}

http_server::Admission lan_ipc_peer_admission() {
    return [](const http_server::Peer& peer) -> std::optional<http_server::Response> {
        const auto uid = loopback_peer_uid(peer.port, peer.local_port);
        // nullopt admits the connection. A peer whose owner was not found is refused just like
        // another user's.
        if (uid && *uid == ::getuid()) return std::nullopt;
        return lan_ipc_forbidden();
    };
}

}  // namespace ruvo::social
