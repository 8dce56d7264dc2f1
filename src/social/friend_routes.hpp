#pragma once
// Friend actions from the mod, the friends cache and the online roster it polls.

#include "core/app_handle.hpp"
#include "core/http_server.hpp"
#include "core/result.hpp"
#include "social/friend_records.hpp"

namespace ruvo::social {

void friend_action_routes(core::http_server::Router& router, core::AppHandle& app);
core::http_server::Response handle_friends_poll(core::AppHandle& app);
core::http_server::Response handle_presence_online();

bool friends_cache_is_empty();
FriendsListData friends_cache_snapshot();
PresenceRoster presence_roster_snapshot();

Result<void> set_friends_cache(FriendsListData data);
Result<void> set_presence_roster(PresenceRoster data);

// "0123456789ABCDEF0123456789abcdef" → "01234567-89ab-cdef-0123-456789abcdef"; nothing for
// anything that is not 32 hexadecimal digits once blanks and dashes are gone.
std::optional<std::string> normalized_uuid(std::string_view text);

}  // namespace ruvo::social
