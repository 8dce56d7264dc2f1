/*
 * Answers three kinds of request by passing them to the front end as events. The two POST handlers
 * first read a typed record and stop with a 400 when that fails; the status check reads no body
 * and sends a fixed value. A success status means that the event was emitted, not that anything
 * has acted on it, and a failed emit becomes a 500.
 */
#include "social/lan_world_routes.hpp"

#include <fmt/format.h>

#include "social/lan_ipc.hpp"
#include "social/lan_ipc_body.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;

http_server::Response handle_lan_opened(core::AppHandle& app, const http_server::Request& request,
                                        const std::function<void(std::uint16_t)>& store_host_lan_port) {
    // Printed before the body is read, so a request that is then rejected still leaves a trace.
    print_received("/lan");
    const auto payload = read_json_record<LanPortPayload>(request);
    if (!payload) return logged_rejection(app, "/lan", payload.error());
    lan_ipc_log(app, fmt::format("[LAN IPC] Empfangen: world_name=\"{}\", port={}", payload->world_name, payload->port));
    // Comes before the emit, so the port is handed over even when the emit then fails and the
    // answer is 500.
    if (store_host_lan_port) store_host_lan_port(payload->port);
    if (auto sent = emit_record(app, "minecraft-lan-opened", *payload); !sent) {
        lan_ipc_log(app, fmt::format("[LAN IPC] FEHLER: Event minecraft-lan-opened konnte nicht gesendet werden: {}",
                                     sent.error()));
        return http_server::text_response(500, fmt::format("emit failed: {}", sent.error()));
    }
    lan_ipc_log(app, "[LAN IPC] Event minecraft-lan-opened an Frontend gesendet.");
    return http_server::empty_response(200);
}

http_server::Response handle_mod_presence(core::AppHandle& app, const http_server::Request& request) {
    const auto payload = read_json_record<ModPresencePayload>(request);
    if (!payload) return quiet_rejection("/presence", payload.error());
    if (auto sent = emit_record(app, "mod-presence", *payload); !sent)
        return http_server::text_response(500, fmt::format("[LAN IPC] mod-presence emit failed: {}", sent.error()));
    return http_server::empty_response(200);
}

http_server::Response handle_diagnose_status(core::AppHandle& app) {
    print_received("/diagnose-status");
    // The literal converts to a JSON string value, so the event carries `"queued"` with its
    // quotes.
    if (auto sent = emit_value(app, "mod-diagnose-status", "queued"); !sent) {
        const auto text =
            fmt::format("[LAN IPC] FEHLER: Event mod-diagnose-status konnte nicht gesendet werden: {}", sent.error());
        lan_ipc_log(app, text);
        return http_server::text_response(500, text);
    }
    lan_ipc_log(app, "[LAN IPC] Event mod-diagnose-status an Frontend gesendet (status-check queued)");
    // 202 and not 200, since the check is only queued and its outcome is not part of this answer.
    return http_server::json_response(202, R"({"msg_type":"status-check","ok":true,"queued":true})");
}

}  // namespace ruvo::social
