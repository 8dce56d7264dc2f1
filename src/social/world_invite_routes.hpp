#pragma once
// World invites and join requests from the mod, handed to the front end.

#include <string>

#include "core/app_handle.hpp"
#include "core/http_server.hpp"
#include "core/json/json.hpp"

namespace ruvo::social {

struct JoinRequestResponsePayload {
    std::string username;
    bool accept = false;
};

constexpr auto json_fields(json::For<JoinRequestResponsePayload>) {
    using json::field;
    return json::record<JoinRequestResponsePayload>("JoinRequestResponsePayload",
                                                    field("username", &JoinRequestResponsePayload::username),
                                                    field("accept", &JoinRequestResponsePayload::accept).or_value(false));
}

void world_invite_routes(core::http_server::Router& router, core::AppHandle& app);

}  // namespace ruvo::social
