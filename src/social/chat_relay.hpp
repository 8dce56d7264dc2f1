#pragma once
// Chat and group actions from the mod, and the chat cache it reads conversations and history
// from. The records are the front end's; only a few members are read here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/http_server.hpp"
#include "core/result.hpp"

namespace ruvo::social {

void chat_routes(core::http_server::Router& router, core::AppHandle& app);

Result<void> set_chat_conversations(std::vector<nlohmann::ordered_json> conversations);
Result<void> set_chat_history(std::string conversation_id, std::vector<nlohmann::ordered_json> messages);

std::vector<nlohmann::ordered_json> chat_conversations_snapshot();
// Newest first, at most `limit` (at least 1), the ones before `before_id` when it is cached.
std::vector<nlohmann::ordered_json> chat_history_page(const std::string& conversation_id,
                                                      const std::optional<std::string>& before_id, std::uint64_t limit);
bool chat_history_has_conversation(const std::string& conversation_id);
std::int64_t chat_message_created_at(const nlohmann::ordered_json& message);

// True when `key` was last granted `interval_ms` or more ago (a clock that went back counts as
// no time); `now_ms` is the wall clock, given so tests can move it.
bool throttle_by_key(const std::string& key, std::uint64_t interval_ms, std::uint64_t now_ms);
// The wall clock the routes use; tests replace it.
void set_chat_clock(std::function<std::uint64_t()> clock);
// Empties the chat cache and the throttle, as at process start; tests share one process.
void clear_chat_state();

// The `limit` of a history query: 60 unless it parses, then clamped into 1 to 80.
std::uint64_t chat_history_limit(const std::optional<std::string>& text);

}  // namespace ruvo::social
