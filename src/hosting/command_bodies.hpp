#pragma once
// Public sharing's bodies of front-end commands (see core/command_body.hpp); the bodies live in
// the sharing layer (hosting/sharing), which the command table links.

#include <tuple>

#include "core/command_body.hpp"
#include "hosting/bridge/world_import_decision.hpp"
#include "hosting/sharing/address_book.hpp"
#include "hosting/sharing/setup_import.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "hosting/sharing/signaling_login.hpp"
#include "hosting/world_import_slot.hpp"

namespace ruvo::hosting {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("local_hosting_status", &local_hosting_status),
    core::command_body("local_hosting_import", &local_hosting_import),
    core::command_body("prepare_signaling_login", &prepare_signaling_login),
    core::command_body("local_hosting_address_check", &local_hosting_address_check),
    core::command_body("local_hosting_address_sync", &local_hosting_address_sync),
    core::command_body("local_hosting_address_reserve", &local_hosting_address_reserve),
    core::command_body("local_server_import_pending", &local_server_import_pending),
    core::command_body("local_server_import_decide", &local_server_import_decide),
};

}  // namespace ruvo::hosting
