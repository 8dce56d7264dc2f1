#pragma once
// The in-game mod's two routes on the local receiver: the local server's catalogue and the offer
// of a world to copy into it. Both want the bridge token; neither imports anything itself.

#include <cstdint>
#include <string>

#include "core/app_handle.hpp"
#include "core/http_server.hpp"
#include "core/json/json.hpp"
#include "hosting/world_import_slot.hpp"

namespace ruvo::hosting {

// The body of POST /server/world-import; an array of the four values in order reads the same.
struct Request {
    std::uint8_t protocol = 0;
    std::string server_id;
    std::string save_folder;
    std::string display_name;
};

constexpr auto json_fields(json::For<Request>) {
    using json::field;
    return json::record<Request>("Request", field("protocol", &Request::protocol),
                                 field("server_id", &Request::server_id), field("save_folder", &Request::save_folder),
                                 field("display_name", &Request::display_name));
}

// Non-empty once trimmed, at most 48 characters, no control characters.
bool is_acceptable_display_name(std::string_view name);

// GET /server/local.
core::http_server::Response server_info_for_mod(core::AppHandle& app, const core::http_server::Request& request);

// POST /server/world-import: the body is read here (413, 415, 400, 422 in the receiver's words)
// before the token is looked at.
core::http_server::Response world_import_request(core::AppHandle& app, WorldImportSlot& slot,
                                                 const core::http_server::Request& request);

}  // namespace ruvo::hosting
