/*
 * Passes friend actions posted by the mod on to the front end as events, and holds the friends
 * lists and the online roster that the mod polls. The two setters normalise their data first and
 * then replace a cache under its guard; the poll handlers take a copy and write the JSON from
 * that, outside the guard. The caches are independent of each other, so a friends answer and a
 * roster answer need not belong to the same moment.
 */
#include "social/friend_routes.hpp"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "core/guarded.hpp"
#include "core/text/utf8.hpp"
#include "social/lan_ipc.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;

namespace {

// A local static is built on first use, and the language makes that safe when several threads
// arrive at once.
core::Guarded<FriendsListData>& FRIENDS_CACHE() {
    static core::Guarded<FriendsListData> cache;
    return cache;
}

core::Guarded<PresenceRoster>& PRESENCE_CACHE() {
    static core::Guarded<PresenceRoster> cache;
    return cache;
}

// One action with its routes. The canonical path is the one logged and quoted in answers, so a
// post to "/add-friend" shows up as "/send-request".
struct FriendAction {
    std::string_view paths[2];  // the second one empty when there is no alias
    std::string_view canonical;
    std::string_view action;
};

constexpr FriendAction friend_actions[] = {
    {{"/send-request", "/add-friend"}, "/send-request", "send-request"},
    {{"/accept-request"}, "/accept-request", "accept-request"},
    {{"/block-user"}, "/block-user", "block-user"},
    {{"/unblock-user", "/unblock-friend"}, "/unblock-user", "unblock-user"},
    {{"/remove-friend"}, "/remove-friend", "remove-friend"},
};

// Status 200 with an empty body means that the event was sent to the front end, not that the
// friend action itself succeeded. A body that gives no single name goes to logged_rejection, a
// blank name answers 400 and a failed send 500.
http_server::Response forward_friend_action(core::AppHandle& app, std::string_view path, std::string_view action,
                                            const http_server::Request& request) {
    print_received(path, fmt::format(" (ws msg_type={})", action));
    const auto payload = read_friend_username(request);
    if (!payload) return logged_rejection(app, path, payload.error());
    // read_friend_username returns the name untrimmed: " Alex " becomes "Alex" here, and a name of
    // blanks becomes empty and is caught below.
    const std::string name(core::trim_white_space(payload->username));
    lan_ipc_log(app, fmt::format("[LAN IPC] {} Empfangen: username=\"{}\" → {}", path, name, action));
    if (name.empty()) {
        const auto text = fmt::format("[LAN IPC] {} rejected. Empty username", path);
        lan_ipc_log(app, text);
        return http_server::text_response(400, text);
    }
    nlohmann::ordered_json event{{"action", action}, {"username", name}};
    if (auto sent = emit_value(app, "mod-friend-action", event); !sent) {
        const auto text = fmt::format("[LAN IPC] FEHLER: Event mod-friend-action ({}) konnte nicht gesendet werden: {}",
                                      action, sent.error());
        lan_ipc_log(app, text);
        return http_server::text_response(500, text);
    }
    lan_ipc_log(app, fmt::format("[LAN IPC] Event mod-friend-action an Frontend ({} → {})", action, name));
    return http_server::empty_response(200);
}

// Accepts lower case only; normalized_uuid lowers the letters before it asks.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

// Walks the four optional keys and keeps the one that is set. Presence decides, not content:
// {"name":"Alex"} gives "Alex", while {"username":"","name":"Alex"} is refused, as is the same
// name given under two keys.
std::expected<FriendUsernamePayload, BodyRejection> read_friend_username(const http_server::Request& request) {
    const auto keys = read_json_record<FriendUsernameKeys>(request);
    if (!keys) return std::unexpected(keys.error());
    std::optional<std::string> found;
    for (const auto* given : {&keys->username, &keys->friend_name, &keys->name, &keys->player}) {
        if (!*given) continue;
        if (found) return std::unexpected(BodyRejection::shape);  // two names at once
        found = **given;
    }
    if (!found) return std::unexpected(BodyRejection::shape);
    return FriendUsernamePayload{std::move(*found)};
}

// ordered_json keeps insertion order, so inserting the members by sorted key is what orders the
// output. Arrays keep their element order and only their contents are sorted:
// {"b":1,"a":{"d":2,"c":3}} becomes {"a":{"c":3,"d":2},"b":1}.
nlohmann::ordered_json with_sorted_keys(const nlohmann::ordered_json& value) {
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& element : value) out.push_back(with_sorted_keys(element));
        return out;
    }
    if (!value.is_object()) return value;
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.items()) keys.push_back(key);
    std::ranges::sort(keys);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& key : keys) out[key] = with_sorted_keys(value.at(key));
    return out;
}

void friend_action_routes(http_server::Router& router, core::AppHandle& app) {
    for (const auto& entry : friend_actions)
        for (const auto path : entry.paths) {
            if (path.empty()) continue;
            // The handler holds app by reference, so app must outlive the router; the table entry
            // is copied.
            const auto handler = [&app, entry](http_server::Request& request) {
                return forward_friend_action(app, entry.canonical, entry.action, request);
            };
            router.post(std::string(path), handler);
            // The form with a trailing slash is registered as a route of its own.
            router.post(std::string(path) + "/", handler);
        }
}

// An unavailable guard counts as an empty cache.
bool friends_cache_is_empty() {
    return FRIENDS_CACHE()
        .with([](FriendsListData& data) {
            return data.friends.empty() && data.incoming.empty() && data.outgoing.empty() && data.blocked.empty();
        })
        .value_or(true);
}

FriendsListData friends_cache_snapshot() { return FRIENDS_CACHE().copy_or({}); }

PresenceRoster presence_roster_snapshot() {
    // Until the roster is synced its ids are held back, but generation and session are still
    // shown.
    return PRESENCE_CACHE()
        .with([](PresenceRoster& roster) {
            PresenceRoster shown{roster.synced, roster.generation, roster.session, {}};
            if (roster.synced) shown.uuids = roster.uuids;
            return shown;
        })
        .value_or(PresenceRoster{});
}

// The event's reason is taken from the cache before the snapshot: "empty-cache" when all four
// lists are empty, otherwise "poll". A failed send is ignored, so the mod still gets the lists.
http_server::Response handle_friends_poll(core::AppHandle& app) {
    (void)emit_value(app, "mod-refresh-friends", friends_cache_is_empty() ? "empty-cache" : "poll");
    return http_server::json_response(200, json::write_record_compact(friends_cache_snapshot()));
}

http_server::Response handle_presence_online() {
    return http_server::json_response(200, json::write_record_compact(presence_roster_snapshot()));
}

Result<void> set_friends_cache(FriendsListData data) {
    // Sorting works on the caller's data before the guard is taken, which keeps the guarded step
    // short.
    for (auto* list : {&data.friends, &data.incoming, &data.outgoing, &data.blocked})
        for (auto& entry : *list) entry = with_sorted_keys(entry);
    auto stored = FRIENDS_CACHE().with([&](FriendsListData& cached) {
        // Replaces all four lists at once, with no merging. The counts below come from cached
        // because data has been moved from.
        cached = std::move(data);
        fmt::print("[Friends Cache] Updated. Friends={} incoming={} outgoing={} blocked={}\n", cached.friends.size(),
                   cached.incoming.size(), cached.outgoing.size(), cached.blocked.size());
        std::fflush(stdout);
    });
    if (!stored) return fail("friends cache lock poisoned: " + stored.error());
    return {};
}

std::optional<std::string> normalized_uuid(std::string_view text) {
    std::string digits;
    for (const char c : core::trim_white_space(text)) {
        // Dashes are dropped wherever they stand, so the grouping of the input is not checked.
        if (c == '-') continue;
        digits += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The length must be settled before the cuts below, which take 8, 4, 4, 4 and 12 digits and
    // rely on offsets up to 20.
    if (digits.size() != 32 || !std::ranges::all_of(digits, is_hex_digit)) return std::nullopt;
    return fmt::format("{}-{}-{}-{}-{}", digits.substr(0, 8), digits.substr(8, 4), digits.substr(12, 4),
                       digits.substr(16, 4), digits.substr(20));
}

// Ids are normalised before they are compared, so two spellings of one id are kept once; entries
// that are no valid id are dropped without an error. Sorting makes the stored order independent of
// the order received.
Result<void> set_presence_roster(PresenceRoster data) {
    std::vector<std::string> kept;
    for (const auto& entry : data.uuids) {
        auto uuid = normalized_uuid(entry);
        if (uuid && std::ranges::find(kept, *uuid) == kept.end()) kept.push_back(std::move(*uuid));
    }
    std::ranges::sort(kept);
    auto stored = PRESENCE_CACHE().with([&](PresenceRoster& cached) {
        // Generations are compared only within one session. With session 5 at generation 9 cached,
        // generation 8 of session 5 is ignored, generation 9 replaces the roster again, and
        // generation 1 of session 6 replaces it too. An ignored update still returns success.
        if (data.session == cached.session && data.generation < cached.generation) {
            fmt::print("[Presence Cache] ignored stale generation {} (have {} session={})\n", data.generation,
                       cached.generation, cached.session);
        } else {
            cached = PresenceRoster{data.synced, data.generation, data.session, std::move(kept)};
            fmt::print("[Presence Cache] session={} generation={} synced={} uuids={}\n", cached.session,
                       cached.generation, cached.synced, cached.uuids.size());
        }
        std::fflush(stdout);
    });
    if (!stored) return fail("presence cache lock poisoned: " + stored.error());
    return {};
}

}  // namespace ruvo::social
