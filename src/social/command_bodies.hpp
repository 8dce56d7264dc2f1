/*
 * Binds command names to the functions that carry them out, in one compile-time tuple. Nothing
 * runs here: the functions come from the social headers included below, and code that walks the
 * tuple can look a name up and call its partner.
 */
#pragma once
// The in-game link's bodies of front-end commands (see core/command_body.hpp): the caches the
// mod reads, the notification queue, the world-invite log and the Discord account link.

#include <tuple>

#include "core/command_body.hpp"
#include "social/chat_relay.hpp"
#include "social/discord_link.hpp"
#include "social/discord_link_store.hpp"
#include "social/friend_routes.hpp"
#include "social/mod_notifications.hpp"
#include "social/voice_relay.hpp"
#include "social/world_invite_log.hpp"

namespace ruvo::social {

// A tuple fits because the functions differ in signature, which an array of one pointer type could
// not hold. The compiler does not compare a string with the function beside it, so renaming a
// function leaves its command name as it was.
inline constexpr auto command_bodies = std::tuple{
    core::command_body("push_mod_notification", &push_mod_notification),
    core::command_body("set_friends_cache", &set_friends_cache),
    core::command_body("set_presence_roster", &set_presence_roster),
    core::command_body("append_world_invite_log", &append_world_invite_log),
    core::command_body("get_world_invite_log_path", &get_world_invite_log_path),
    core::command_body("write_world_invite_last_error", &write_world_invite_last_error),
    core::command_body("get_world_invite_last_error_path", &get_world_invite_last_error_path),
    core::command_body("set_chat_conversations", &set_chat_conversations),
    core::command_body("set_chat_history", &set_chat_history),
    core::command_body("set_voice_state", &set_voice_state),
    core::command_body("get_voice_state", &get_voice_state),
    core::command_body("start_discord_link", &start_discord_link),
    core::command_body("complete_discord_link", &complete_discord_link),
    core::command_body("unlink_discord", &unlink_discord),
    core::command_body("get_discord_status", &get_discord_status),
};

}  // namespace ruvo::social
