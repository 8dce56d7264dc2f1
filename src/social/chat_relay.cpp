/*
 * Serves chat to HTTP clients from an in-memory cache and relays their actions to the app as
 * events. A GET answers at once with what is cached and, when the throttle allows it, emits an
 * event asking for newer data; that data comes in through set_chat_conversations and
 * set_chat_history, which merge it into the cache for later requests. A POST is passed on as an
 * event and answered 202, without waiting for the outcome. Cache, throttle times and clock each
 * have their own lock, and the code never holds two of them at once.
 */
#include "social/chat_relay.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "core/guarded.hpp"
#include "core/json/dump.hpp"
#include "core/text/utf8.hpp"
#include "core/unix_time.hpp"
#include "social/lan_ipc_body.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;
using Json = nlohmann::ordered_json;

namespace {

// Messages of all conversations share one flat list and belong to a conversation only through
// their `conversation_id` text. The list is in no guaranteed time order; chat_history_page sorts
// what it reads.
struct ChatCache {
    std::vector<Json> conversations;
    std::vector<Json> messages;
};

// The static is built on first use, so it does not depend on initialisation order between source
// files. Access through with() can fail, and callers then fall back to an empty answer or report
// an error.
core::Guarded<ChatCache>& CHAT_HISTORY_CACHE() {
    static core::Guarded<ChatCache> cache;
    return cache;
}

// Maps a refresh key, "conversations" or "history:" plus a conversation id, to the time in
// milliseconds when a refresh was last granted.
core::Guarded<std::map<std::string, std::uint64_t>>& REFRESH_THROTTLE() {
    static core::Guarded<std::map<std::string, std::uint64_t>> throttle;
    return throttle;
}

struct ChatClock {
    std::mutex mutex;
    std::function<std::uint64_t()> now = &core::unix_time_ms;
};

ChatClock& chat_clock() {
    static ChatClock clock;
    return clock;
}

// The clock function runs while the mutex is held, so it must not call chat_now or set_chat_clock
// itself.
std::uint64_t chat_now() {
    auto& clock = chat_clock();
    std::lock_guard lock(clock.mutex);
    return clock.now();
}

constexpr std::uint64_t conversations_interval_ms = 8000;
constexpr std::uint64_t cached_history_interval_ms = 12000;
constexpr std::uint64_t uncached_history_interval_ms = 2500;
// The prune age is longer than each of the intervals above, so forgetting an entry never lets a
// refresh through early.
constexpr std::size_t throttle_prune_above = 100;
constexpr std::uint64_t throttle_prune_age_ms = 60000;

// Answers nullptr for a non-object and for a missing key, but a JSON null stored under the key is
// found. The pointer leads into `value` and is good only while that object is not changed.
const Json* member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const Json& value, const char* key) {
    const auto* found = member(value, key);
    if (!found || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A missing or non-string member equals nothing, not even an empty `wanted`.
bool is_text_equal(const Json& value, const char* key, const std::string& wanted) {
    const auto text = text_member(value, key);
    return text && *text == wanted;
}

// Accepts a boolean or a non-zero integer: true, 1 and -1 count as deleted, while 1.0, "true" and
// unsigned values above the signed 64-bit maximum do not. The unsigned test has to come first
// because is_number_integer also holds for unsigned numbers.
bool deleted_for_all(const Json& message) {
    const auto* flag = member(message, "deleted_for_all");
    if (!flag) return false;
    if (flag->is_boolean()) return flag->get<bool>();
    if (flag->is_number_unsigned()) {
        const auto value = flag->get<std::uint64_t>();
        return value != 0 && value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    if (flag->is_number_integer()) return flag->get<std::int64_t>() != 0;
    return false;
}

bool blank_body(const Json& message) {
    const auto body = text_member(message, "body");
    return !body || core::trim_white_space(*body).empty();
}

std::string body_or_empty(const Json& message) { return text_member(message, "body").value_or(""); }

// Sort identity: (created_at, id), ids compared byte by byte.
bool earlier(const Json& a, const Json& b) {
    // Ids are compared as text, so at equal times "10" comes before "9". A missing id counts as
    // empty and comes first.
    const auto at_a = chat_message_created_at(a), at_b = chat_message_created_at(b);
    if (at_a != at_b) return at_a < at_b;
    return text_member(a, "id").value_or("") < text_member(b, "id").value_or("");
}

// Parses an optional sign and decimal digits into a signed 64-bit number; an empty text, a lone
// sign, any other character or an overflow gives nullopt.
std::optional<std::int64_t> parse_signed(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    // The negative range reaches one further than the positive one, so 9223372036854775808 is
    // accepted only after a minus sign.
    const std::uint64_t bound = negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                         : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so `value * 10 + digit` can neither pass `bound` nor wrap.
        if (value > (bound - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // The magnitude of the minimum does not fit the signed type, so it cannot be made by negation
    // and is returned directly.
    if (negative) return value == bound ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
    return static_cast<std::int64_t>(value);
}

http_server::Response forward_chat_action(core::AppHandle& app, std::string_view action,
                                          const http_server::Request& request) {
    auto payload = read_json_value(request);
    if (!payload) return http_server::text_response(400, fmt::format("chat JSON parse error: {}", rejection_reason(payload.error())));
    if (auto sent = emit_value(app, "mod-chat-action", {{"action", action}, {"payload", std::move(*payload)}}); !sent)
        return http_server::text_response(500, fmt::format("chat event emit failed: {}", sent.error()));
    return http_server::empty_response(202);
}

http_server::Response handle_chat_conversations(core::AppHandle& app) {
    // Taken before the refresh is requested, so the client sees the refreshed list on a later
    // request.
    const auto snapshot = chat_conversations_snapshot();
    // The grant is used up even when the emit fails; the next attempt then waits the full
    // interval, and the cached list is answered either way.
    if (throttle_by_key("conversations", conversations_interval_ms, chat_now()))
        (void)emit_value(app, "mod-chat-action", {{"action", "chat-conversations"}, {"payload", Json::object()}});
    return http_server::json_response(200, json::dump_compact(Json(snapshot)));
}

http_server::Response handle_chat_history(core::AppHandle& app, const http_server::Request& request) {
    auto values = read_query_keys(request, {"conversation_id", "before_id", "limit"});
    if (!values) return std::move(values.error());
    // An absent id is treated as empty: no refresh is requested for it, and the page holds only
    // messages whose own `conversation_id` is an empty string.
    const std::string conversation_id = (*values)[0].value_or("");
    const auto& before_id = (*values)[1];
    const auto limit = chat_history_limit((*values)[2]);
    const auto page = chat_history_page(conversation_id, before_id, limit);
    if (!conversation_id.empty()) {
        const bool cached = chat_history_has_conversation(conversation_id);
        // Both intervals are measured from the same last grant. After a grant at 0 ms, a
        // conversation still uncached may ask again at 2500 ms, but once its messages have arrived
        // the next grant comes at 12000 ms.
        const auto interval = cached ? cached_history_interval_ms : uncached_history_interval_ms;
        if (throttle_by_key("history:" + conversation_id, interval, chat_now()))
            (void)emit_value(app, "mod-chat-action",
                             {{"action", "chat-history"},
                              {"payload", {{"conversation_id", conversation_id}, {"limit", limit}}}});
    }
    return http_server::json_response(200, json::dump_compact(Json(page)));
}

}  // namespace

// Takes integers and decimal strings, so 1700 and "1700" give the same time. A missing,
// fractional, malformed or too large value gives 0, which places the message before those with a
// positive time.
std::int64_t chat_message_created_at(const Json& message) {
    const auto* at = member(message, "created_at");
    if (!at) return 0;
    if (at->is_number_unsigned()) {
        const auto value = at->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(value) : 0;
    }
    if (at->is_number_integer()) return at->get<std::int64_t>();
    if (at->is_string()) return parse_signed(at->get<std::string>()).value_or(0);
    return 0;
}

// Text that is not a plain number, including "-5" and one that overflows, gives 60, whereas a
// valid number is clamped to 1 through 80: "0" gives 1, "+25" gives 25 and "500" gives 80.
std::uint64_t chat_history_limit(const std::optional<std::string>& text) {
    constexpr std::uint64_t fallback = 60;
    if (!text) return fallback;
    std::string_view digits(*text);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return fallback;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return fallback;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return fallback;
        value = value * 10 + digit;
    }
    return std::clamp<std::uint64_t>(value, 1, 80);
}

// An empty function puts the system clock back.
void set_chat_clock(std::function<std::uint64_t()> clock) {
    auto& shared = chat_clock();
    std::lock_guard lock(shared.mutex);
    shared.now = clock ? std::move(clock) : std::function<std::uint64_t()>(&core::unix_time_ms);
}

// Cache and throttle are emptied one after the other under separate locks; a clock installed with
// set_chat_clock stays.
void clear_chat_state() {
    (void)CHAT_HISTORY_CACHE().with([](ChatCache& cache) { cache = {}; });
    (void)REFRESH_THROTTLE().with([](auto& throttle) { throttle.clear(); });
}

// Grants a refresh when `interval_ms` has passed since the last grant for the key: with 8000 and a
// grant at 10000, 17999 is refused and 18000 granted. A refusal does not move the stored time, so
// constant polling cannot postpone the next grant. If the lock fails, the answer is false.
bool throttle_by_key(const std::string& key, std::uint64_t interval_ms, std::uint64_t now_ms) {
    // A stored time ahead of `now_ms`, as after the clock was set back, counts as no time elapsed;
    // plain unsigned subtraction would wrap to a huge value and grant at once.
    const auto elapsed = [now_ms](std::uint64_t at) { return at > now_ms ? 0 : now_ms - at; };
    return REFRESH_THROTTLE()
        .with([&](std::map<std::string, std::uint64_t>& granted) {
            // Pruning comes before the lookup, since it could otherwise erase the very entry that
            // `at` refers to.
            if (granted.size() > throttle_prune_above)
                std::erase_if(granted, [&](const auto& entry) { return elapsed(entry.second) >= throttle_prune_age_ms; });
            // A new key starts at time 0, so its first call is granted only if `now_ms` itself is
            // at least the interval. Unix time always is; a replaced clock reading 5000 would be
            // refused for an interval of 8000.
            auto& at = granted.try_emplace(key, 0).first->second;
            if (elapsed(at) < interval_ms) return false;
            at = now_ms;
            return true;
        })
        .value_or(false);
}

std::vector<Json> chat_conversations_snapshot() {
    return CHAT_HISTORY_CACHE().with([](ChatCache& cache) { return cache.conversations; }).value_or(std::vector<Json>{});
}

// Answers the newest messages before `before_id`, newest first. With times 1 to 5, `before_id`
// naming the one at 4 and a limit of 2, the cut leaves 1, 2, 3, the limit leaves 2, 3, and the
// answer is 3, 2. Matches are copied under the lock and sorted after it is released.
std::vector<Json> chat_history_page(const std::string& conversation_id, const std::optional<std::string>& before_id,
                                    std::uint64_t limit) {
    auto page = CHAT_HISTORY_CACHE()
                    .with([&](ChatCache& cache) {
                        std::vector<Json> found;
                        for (const auto& message : cache.messages)
                            if (is_text_equal(message, "conversation_id", conversation_id)) found.push_back(message);
                        return found;
                    })
                    .value_or(std::vector<Json>{});
    std::ranges::stable_sort(page, earlier);
    if (before_id && !before_id->empty()) {
        // The named message is itself left out. An unknown id finds the end, so nothing is cut and
        // the newest page is answered.
        const auto at = std::ranges::find_if(page, [&](const Json& m) { return is_text_equal(m, "id", *before_id); });
        page.erase(at, page.end());
    }
    limit = std::max<std::uint64_t>(1, limit);
    if (page.size() > limit) page.erase(page.begin(), page.end() - static_cast<std::ptrdiff_t>(limit));
    std::ranges::reverse(page);
    return page;
}

bool chat_history_has_conversation(const std::string& conversation_id) {
    return CHAT_HISTORY_CACHE()
        .with([&](ChatCache& cache) {
            return std::ranges::any_of(cache.messages,
                                       [&](const Json& m) { return is_text_equal(m, "conversation_id", conversation_id); });
        })
        .value_or(false);
}

// The given list replaces the cached one, so conversations it lacks disappear. Where the cached
// `last_message` is strictly newer than the given one, it is carried over with its preview: cached
// 200 against given 150 keeps the cached message, equal times take the given one.
Result<void> set_chat_conversations(std::vector<Json> conversations) {
    auto merged = CHAT_HISTORY_CACHE().with([&](ChatCache& cache) {
        for (auto& incoming : conversations) {
            const auto id = text_member(incoming, "id");
            if (!id || !incoming.is_object()) continue;
            const auto cached = std::ranges::find_if(cache.conversations, [&](const Json& c) { return is_text_equal(c, "id", *id); });
            if (cached == cache.conversations.end()) continue;
            const auto* kept = member(*cached, "last_message");
            if (!kept) continue;
            const auto* given = member(incoming, "last_message");
            const auto given_at = given ? chat_message_created_at(*given) : 0;
            if (chat_message_created_at(*kept) <= given_at) continue;
            // Adding a key can move the members of an ordered_json object, so `given` must not be
            // used from here on; its time was read beforehand. `kept` points into the cache and
            // stays good until the list is replaced after the loop.
            incoming["preview"] = body_or_empty(*kept);
            incoming["last_message"] = *kept;
        }
        cache.conversations = std::move(conversations);
    });
    if (!merged) return fail("chat cache lock poisoned: " + merged.error());
    return {};
}

// Merges a page into one conversation by message id. Cached messages the page lacks stay, so pages
// can arrive in any order and add up; messages without a non-empty text id are dropped.
Result<void> set_chat_history(std::string conversation_id, std::vector<Json> messages) {
    auto merged = CHAT_HISTORY_CACHE().with([&](ChatCache& cache) {
        std::vector<Json> others, existing;
        for (auto& message : cache.messages)
            (is_text_equal(message, "conversation_id", conversation_id) ? existing : others).push_back(std::move(message));
        // Where each id stands in `existing` (its first place): a page of thousands of messages
        // is merged without comparing each one with all the others.
        std::unordered_map<std::string, std::size_t> position;
        for (std::size_t i = 0; i < existing.size(); ++i)
            if (auto id = text_member(existing[i], "id")) position.emplace(std::move(*id), i);
        for (auto& incoming : messages) {
            auto id = text_member(incoming, "id");
            if (!id || id->empty()) continue;
            // The index offered is the place the message takes if the id is new, which holds only
            // because push_back follows directly. Ids added here are found again later in the
            // loop, so a duplicate within the page updates the first one.
            const auto [place, added] = position.emplace(std::move(*id), existing.size());
            if (added) {
                existing.push_back(std::move(incoming));
                continue;
            }
            Json& same = existing[place->second];
            // A blank body does not erase known text unless the message is deleted for all: cached
            // "hello" survives an incoming "", but gives way to it when `deleted_for_all` is 1.
            // The other fields come from the incoming message.
            if (!deleted_for_all(incoming) && blank_body(incoming) && !blank_body(same) && incoming.is_object())
                incoming["body"] = same["body"];
            same = std::move(incoming);
        }
        cache.messages = std::move(others);
        cache.messages.insert(cache.messages.end(), std::make_move_iterator(existing.begin()),
                              std::make_move_iterator(existing.end()));
        // The search covers the whole merged conversation, so loading an older page does not put
        // an old message in place of a newer cached one. It starts after the insertion because
        // growing the vector would invalidate the pointer.
        const Json* newest = nullptr;
        for (const auto& message : cache.messages) {
            if (!is_text_equal(message, "conversation_id", conversation_id)) continue;
            if (!newest || !earlier(message, *newest)) newest = &message;  // equal keys: the later one
        }
        if (!newest) return;
        const auto conversation = std::ranges::find_if(cache.conversations,
                                                       [&](const Json& c) { return is_text_equal(c, "id", conversation_id); });
        // The messages stay cached even when the conversation itself is not in the list yet.
        if (conversation == cache.conversations.end() || !conversation->is_object()) return;
        (*conversation)["last_message"] = *newest;
        (*conversation)["preview"] = body_or_empty(*newest);
    });
    if (!merged) return fail("chat cache lock poisoned: " + merged.error());
    return {};
}

// The handlers keep a reference to `app`, which must therefore outlive the router.
void chat_routes(http_server::Router& router, core::AppHandle& app) {
    router.get("/chat/conversations", [&app](http_server::Request&) { return handle_chat_conversations(app); });
    router.get("/chat/history", [&app](http_server::Request& request) { return handle_chat_history(app, request); });
    const struct {
        std::string_view path, action;
    } actions[] = {
        {"/chat/send", "chat-send"},       {"/chat/edit", "chat-edit"},         {"/chat/delete", "chat-delete"},
        {"/chat/forward", "chat-forward"}, {"/group/create", "group-create"},   {"/group/invite", "group-invite"},
        {"/group/leave", "group-leave"},   {"/group/kick", "group-kick"},       {"/group/set-perms", "group-set-perms"},
    };
    // Each handler copies its `entry`, since the local table is gone once this function returns;
    // the views inside it point to string literals and stay valid.
    for (const auto& entry : actions)
        router.post(std::string(entry.path), [&app, entry](http_server::Request& request) {
            return forward_chat_action(app, entry.action, request);
        });
}

}  // namespace ruvo::social
