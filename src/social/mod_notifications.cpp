/*
 * Keeps notices in one process-wide queue between the code that raises them and the poll that
 * collects them. Pushing trims the texts, stamps time and id, and appends under the queue's lock;
 * taking empties the queue under that same lock, and the poll handler wraps the result as JSON.
 * When the lock fails, a push returns an error but a take just returns nothing.
 */
#include "social/mod_notifications.hpp"

#include <chrono>
#include <deque>

#include <fmt/format.h>

#include "core/guarded.hpp"
#include "core/text/utf8.hpp"
#include "core/unix_time.hpp"

namespace ruvo::social {

namespace {

// A function-local static is built at the first call, so the queue does not depend on the order in
// which globals are initialized, and concurrent first calls build it once.
core::Guarded<std::deque<ModNotification>>& MOD_NOTIFICATION_QUEUE() {
    static core::Guarded<std::deque<ModNotification>> queue;
    return queue;
}

// A blank optional text is dropped; any other is kept as given.
std::optional<std::string> unless_blank(std::optional<std::string> text) {
    if (!text || core::trim_white_space(*text).empty()) return std::nullopt;
    return text;
}

std::string debug_number(const std::optional<std::uint16_t>& number) {
    // 25565 is shown as `Some(25565)`, an unset port as `None`.
    return number ? fmt::format("Some({})", *number) : std::string("None");
}

std::string debug_flag(const std::optional<bool>& flag) {
    return flag ? fmt::format("Some({})", *flag) : std::string("None");
}

}  // namespace

Result<ModNotification> push_mod_notification(std::string kind, std::string message, std::optional<std::string> from,
                                              std::optional<std::string> username,
                                              std::optional<std::string> world_name,
                                              std::optional<std::string> join_host,
                                              std::optional<std::uint16_t> join_port, std::optional<bool> ready,
                                              std::optional<std::string> invite_id,
                                              std::optional<std::string> payload) {
    ModNotification notice;
    notice.created_at = core::unix_time_ms();
    notice.type = std::string(core::trim_white_space(kind));
    notice.message = std::string(core::trim_white_space(message));
    // Must read invite_id before it is moved from below. With invite_id `abc` and created_at
    // 1700000000000 the id is `abc-1700000000000`; without an invite_id, the trimmed type takes
    // the place of `abc`.
    const std::string prefix = invite_id && !invite_id->empty() ? *invite_id : notice.type;
    notice.id = fmt::format("{}-{}", prefix, notice.created_at);
    notice.from = unless_blank(std::move(from));
    notice.username = unless_blank(std::move(username));
    notice.world_name = unless_blank(std::move(world_name));
    // Copied, not moved like its neighbours, because the log line below still prints the original.
    notice.join_host = unless_blank(join_host);
    notice.join_port = join_port;
    notice.ready = ready;
    notice.invite_id = unless_blank(std::move(invite_id));
    notice.payload = unless_blank(std::move(payload));

    auto queued = MOD_NOTIFICATION_QUEUE().with([&](std::deque<ModNotification>& queue) {
        queue.push_back(notice);
        while (queue.size() > mod_notification_limit) queue.pop_front();
        // Printed under the lock, so the lines come out in queue order.
        fmt::print("[Mod Notify] queued type={} ready={} join={}:{} message=\"{}\"\n", notice.type, debug_flag(ready),
                   core::debug_option(join_host), debug_number(join_port), notice.message);
        std::fflush(stdout);
    });
    if (!queued) return fail("notification queue lock poisoned: " + queued.error());
    return notice;
}

std::vector<ModNotification> take_mod_notifications() {
    auto taken = MOD_NOTIFICATION_QUEUE().with([](std::deque<ModNotification>& queue) {
        std::deque<ModNotification> out;
        // Swapping with an empty deque keeps the lock short: no notice is copied while it is held.
        out.swap(queue);
        return out;
    });
    if (!taken) return {};
    return {std::make_move_iterator(taken->begin()), std::make_move_iterator(taken->end())};
}

core::http_server::Response handle_notifications_poll() {
    // Starts as an array, so an empty queue answers `{"notifications":[]}` and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& notice : take_mod_notifications()) list.push_back(json::to_json_value(notice));
    return core::http_server::json_response(200, json::dump_compact(nlohmann::ordered_json{{"notifications", list}}));
}

}  // namespace ruvo::social
