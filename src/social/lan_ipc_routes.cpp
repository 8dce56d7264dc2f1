/*
 * Builds the receiver's router: which method and path reach which handler, with the fallback and
 * the two layers added at the end. lan_ipc_router moves the callbacks it is given into one shared
 * object, which the lambdas that need it hold by shared_ptr. Feature modules add their own routes
 * to the same router through functions such as chat_routes, which also receive the app.
 */
#include <initializer_list>
#include <memory>
#include <string_view>

#include "social/chat_relay.hpp"
#include "social/discord_link.hpp"
#include "social/friend_routes.hpp"
#include "social/lan_ipc.hpp"
#include "social/lan_ipc_layers.hpp"
#include "social/lan_world_routes.hpp"
#include "social/mod_notifications.hpp"
#include "social/voice_relay.hpp"
#include "social/world_invite_routes.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;

namespace {

constexpr std::size_t world_import_body_limit = 8192;
// The 503 body of both bridge routes, sent while their callback is unset.
constexpr std::string_view bridge_not_running = "The local server bridge is not running.";

// Registers `handler` under each path and its form with a trailing slash.
void with_slash(http_server::Router& router, std::string_view method, std::initializer_list<std::string_view> paths,
                const http_server::Handler& handler, http_server::RouteOptions options = {}) {
    for (const auto path : paths) {
        // `/lan` becomes `/lan` and `/lan/`, both with the same handler and options. Paths must be
        // given without the trailing slash, or the second form would end in two.
        router.route({std::string(method)}, std::string(path), handler, options);
        router.route({std::string(method)}, std::string(path) + "/", handler, options);
    }
}

// The mod's polls read caches only, so they are answered on the server's own thread.
constexpr http_server::RouteOptions cache_read{.quick = true};

void bridge_routes(http_server::Router& router, const std::shared_ptr<LanIpcLinks>& links) {
    router.post("/server/world-import", [links](http_server::Request& request) {
        // Tested at each request, so an unset callback leads to a 503 and is not called.
        if (!links->world_import_request) return http_server::text_response(503, std::string(bridge_not_running));
        return links->world_import_request(request);
    }, {.body_limit = world_import_body_limit, .blocking = true});
    router.get("/server/local", [links](http_server::Request& request) {
        if (!links->server_info_for_mod) return http_server::text_response(503, std::string(bridge_not_running));
        return links->server_info_for_mod(request);
    }, {.blocking = true});
}

}  // namespace

// `app` must outlive the router, since handlers keep a reference to it. `given` need not, as its
// callbacks are moved into storage that lives as long as a handler holds it.
http_server::Router lan_ipc_router(core::AppHandle& app, LanIpcLinks given) {
    const auto links = std::make_shared<LanIpcLinks>(std::move(given));
    http_server::Router router;
    bridge_routes(router, links);
    with_slash(router, "POST", {"/lan"}, [&app, links](http_server::Request& request) {
        // store_host_lan_port may be empty; handle_lan_opened tests it before calling it.
        return handle_lan_opened(app, request, links->store_host_lan_port);
    });
    friend_action_routes(router, app);
    with_slash(router, "GET", {"/friends"}, [&app](http_server::Request&) { return handle_friends_poll(app); }, cache_read);
    with_slash(router, "GET", {"/presence-online"}, [](http_server::Request&) { return handle_presence_online(); },
               cache_read);
    with_slash(router, "GET", {"/notifications"}, [](http_server::Request&) { return handle_notifications_poll(); },
               cache_read);
    chat_routes(router, app);
    world_invite_routes(router, app);
    with_slash(router, "POST", {"/presence"},
               [&app](http_server::Request& request) { return handle_mod_presence(app, request); });
    // Registered without cache_read, because this handler emits an event instead of reading a
    // cache.
    with_slash(router, "GET", {"/diagnose-status"}, [&app](http_server::Request&) { return handle_diagnose_status(app); });
    discord_link_routes(router, app);
    voice_routes(router, app);
    router.fallback([](http_server::Request& request) { return handle_unmatched_request(request); });
    router.layer(&lan_ipc_request_log);
    router.layer(&lan_ipc_host_guard);
    return router;
}

}  // namespace ruvo::social
