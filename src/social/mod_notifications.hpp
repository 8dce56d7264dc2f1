/*
 * Defines the notice, its JSON form and the interface of the bounded queue. push_mod_notification
 * fills a ModNotification from loose arguments and queues it; handle_notifications_poll collects
 * through take_mod_notifications. Since taking empties the queue, another caller of
 * take_mod_notifications would keep those notices from the mod.
 */
#pragma once
// Notices the front end queues for the mod, handed over once each at the mod's next poll.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/http_server.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::social {

// Applied after each push: a 51st waiting notice drives out the oldest, and the caller is not
// told.
inline constexpr std::size_t mod_notification_limit = 50;

struct ModNotification {
    // The invite id, or the type when there is none, followed by `-` and created_at.
    std::string id;
    std::string type;
    std::string message;
    std::optional<std::string> from;
    std::optional<std::string> username;
    std::optional<std::string> world_name;
    std::optional<std::string> join_host;
    std::optional<std::uint16_t> join_port;
    // Has three states: unset is left out of the JSON, while false is written.
    std::optional<bool> ready;
    std::optional<std::string> invite_id;
    std::optional<std::string> payload;
    // Unix time in milliseconds, taken when the notice is pushed.
    std::uint64_t created_at = 0;
};

constexpr auto json_fields(json::For<ModNotification>) {
    using json::field;
    using N = ModNotification;
    // Fields marked omit_if_none are absent when unset, so a reader must cope without them; id,
    // type, message and created_at carry no such mark.
    return json::record<N>("ModNotification", field("id", &N::id), field("type", &N::type),
                           field("message", &N::message), field("from", &N::from).omit_if_none(),
                           field("username", &N::username).omit_if_none(),
                           field("world_name", &N::world_name).omit_if_none(),
                           field("join_host", &N::join_host).omit_if_none(),
                           field("join_port", &N::join_port).omit_if_none(), field("ready", &N::ready).omit_if_none(),
                           field("invite_id", &N::invite_id).omit_if_none(),
                           field("payload", &N::payload).omit_if_none(), field("created_at", &N::created_at));
}

// `kind` and `message` are trimmed but not refused when blank; a blank optional text counts as not
// given. Returns a copy of the queued notice.
Result<ModNotification> push_mod_notification(std::string kind, std::string message, std::optional<std::string> from,
                                              std::optional<std::string> username,
                                              std::optional<std::string> world_name,
                                              std::optional<std::string> join_host,
                                              std::optional<std::uint16_t> join_port, std::optional<bool> ready,
                                              std::optional<std::string> invite_id,
                                              std::optional<std::string> payload);

// The whole queue, oldest first; the queue is empty afterwards.
std::vector<ModNotification> take_mod_notifications();

core::http_server::Response handle_notifications_poll();

}  // namespace ruvo::social
