/*
 * Pairs each request body with a json_fields table that ties JSON names to members, so the
 * handlers can read a typed record and emit that same record again. Changing a name in a table
 * therefore changes both what is accepted and what the event carries.
 */
#pragma once
// The routes of a world opened to LAN, the mod's own presence and the status check.

#include <cstdint>
#include <functional>
#include <string>

#include "core/app_handle.hpp"
#include "core/http_server.hpp"
#include "core/json/json.hpp"

namespace ruvo::social {

struct LanPortPayload {
    std::uint16_t port = 0;
    std::string world_name;
};

constexpr auto json_fields(json::For<LanPortPayload>) {
    // Neither field names a fallback, unlike those of ModPresencePayload.
    return json::record<LanPortPayload>("LanPortPayload", json::field("port", &LanPortPayload::port),
                                        json::field("world_name", &LanPortPayload::world_name));
}

struct ModPresencePayload {
    std::string state;
    std::string detail;
    std::string version;
    bool joinable = false;
};

constexpr auto json_fields(json::For<ModPresencePayload>) {
    using json::field;
    // Each field has a fallback: `{}` gives three empty texts and joinable false.
    return json::record<ModPresencePayload>(
        "ModPresencePayload", field("state", &ModPresencePayload::state).or_empty(),
        field("detail", &ModPresencePayload::detail).or_empty(),
        field("version", &ModPresencePayload::version).or_empty(),
        field("joinable", &ModPresencePayload::joinable).or_value(false));
}

// `store_host_lan_port` may be empty; otherwise it gets the port before the event is sent.
core::http_server::Response handle_lan_opened(core::AppHandle& app, const core::http_server::Request& request,
                                              const std::function<void(std::uint16_t)>& store_host_lan_port);
core::http_server::Response handle_mod_presence(core::AppHandle& app, const core::http_server::Request& request);
core::http_server::Response handle_diagnose_status(core::AppHandle& app);

}  // namespace ruvo::social
