/*
 * Takes world invites and join requests from the mod and hands them to the front end as events.
 * Each handler reads the body, trims the name and refuses an empty one with 400, emits its event,
 * and answers 200 with no body, or 500 when the emit fails. The handlers differ in how much they
 * log and in what they emit: two send just the trimmed name, the join response sends its record
 * unchanged.
 */
#include "social/world_invite_routes.hpp"

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "social/friend_records.hpp"
#include "social/lan_ipc.hpp"
#include "social/world_invite_log.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;

namespace {

// Registers the path with and without a trailing slash, so "/request-join" and "/request-join/"
// reach the same handler.
void both_forms(http_server::Router& router, std::string_view path, const http_server::Handler& handler) {
    router.post(std::string(path), handler);
    router.post(std::string(path) + "/", handler);
}

// The talkative route: it prints that a request came in, and the text it logs for an empty name or
// a failed emit is the same text it sends back.
http_server::Response invite_to_world(core::AppHandle& app, const http_server::Request& request) {
    constexpr std::string_view route = "/invite-to-world";
    print_received(route);
    const auto payload = read_friend_username(request);
    if (!payload) return logged_rejection(app, route, payload.error());
    // Trimmed before the test, so a name of nothing but spaces counts as empty. The event carries
    // the trimmed name too.
    const std::string name(core::trim_white_space(payload->username));
    if (name.empty()) {
        const auto text = fmt::format("[LAN IPC] {} rejected. Empty username", route);
        lan_ipc_log(app, text);
        return http_server::text_response(400, text);
    }
    if (auto sent = emit_value(app, "mod-invite-to-world", {{"username", name}}); !sent) {
        const auto text =
            fmt::format("[LAN IPC] FEHLER: Event mod-invite-to-world konnte nicht gesendet werden: {}", sent.error());
        lan_ipc_log(app, text);
        return http_server::text_response(500, text);
    }
    lan_ipc_log(app, fmt::format("[LAN IPC] Event mod-invite-to-world an Frontend ({})", name));
    return http_server::empty_response(200);
}

// The quiet routes with one name: /request-join, /accept-world-invite, /reject-, /revoke-.
http_server::Response named_world_action(core::AppHandle& app, std::string_view route, std::string_view event,
                                         const http_server::Request& request) {
    // Unlike /invite-to-world, these routes print nothing on arrival and turn a bad body away
    // through quiet_rejection.
    const auto payload = read_friend_username(request);
    if (!payload) return quiet_rejection(route, payload.error());
    const std::string name(core::trim_white_space(payload->username));
    if (name.empty()) return http_server::text_response(400, "empty username");
    // Only an accepted invite also leaves entries in the world-invite log. The first is made
    // before the emit, so the attempt is on record even if the emit fails. The results of these
    // appends are dropped, so a full disk does not stop the invite.
    const bool accepting = event == "mod-accept-world-invite";
    if (accepting)
        (void)append_world_invite_log(app, "INFO",
                                      fmt::format("IPC accept-world-invite from mod → emit frontend ({})", name),
                                      std::nullopt);
    if (auto sent = emit_value(app, event, {{"username", name}}); !sent) {
        const auto text = fmt::format("[LAN IPC] {} emit failed: {}", event, sent.error());
        if (accepting) (void)append_world_invite_log(app, "ERROR", text, std::nullopt);
        return http_server::text_response(500, text);
    }
    lan_ipc_log(app, fmt::format("[LAN IPC] Event {} ({})", event, name));
    return http_server::empty_response(200);
}

// The trimmed name serves the emptiness test and the log line only. For " Ana " the log says
// "Ana", while the event still carries the spaces.
http_server::Response respond_join_request(core::AppHandle& app, const http_server::Request& request) {
    constexpr std::string_view route = "/respond-join-request";
    constexpr std::string_view event = "mod-respond-join-request";
    // A body without `accept` reads as false, so it is passed on as a refusal.
    const auto payload = read_json_record<JoinRequestResponsePayload>(request);
    if (!payload) return quiet_rejection(route, payload.error());
    const std::string name(core::trim_white_space(payload->username));
    if (name.empty()) return http_server::text_response(400, "empty username");
    // The one record handed on as it came, spaces and all.
    if (auto sent = emit_record(app, event, *payload); !sent)
        return http_server::text_response(500, fmt::format("[LAN IPC] {} emit failed: {}", event, sent.error()));
    lan_ipc_log(app, fmt::format("[LAN IPC] Event {} ({} accept={})", event, name, payload->accept));
    return http_server::empty_response(200);
}

}  // namespace

// Registers six paths in two forms each, twelve routes in all. The handlers keep a reference to
// app, which must outlive them.
void world_invite_routes(http_server::Router& router, core::AppHandle& app) {
    both_forms(router, "/invite-to-world", [&app](http_server::Request& request) { return invite_to_world(app, request); });
    const struct {
        std::string_view route, event;
    } named[] = {
        {"/accept-world-invite", "mod-accept-world-invite"},
        {"/reject-world-invite", "mod-reject-world-invite"},
        {"/revoke-world-invite", "mod-revoke-world-invite"},
        {"/request-join", "mod-request-join"},
    };
    // The entry is captured by copy because the table ends with this function. Its views point at
    // string literals, so the route and event names remain valid for later requests.
    for (const auto& entry : named)
        both_forms(router, entry.route, [&app, entry](http_server::Request& request) {
            return named_world_action(app, entry.route, entry.event, request);
        });
    both_forms(router, "/respond-join-request",
               [&app](http_server::Request& request) { return respond_join_request(app, request); });
}

}  // namespace ruvo::social
