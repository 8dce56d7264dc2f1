#pragma once
// The address service's wire rules without the wire: reply envelopes, the hello and login
// checks, the messages the client writes (keys sorted) and the user message of each error code.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view address_unavailable_text = "The address service is unavailable. Try again shortly.";
inline constexpr std::string_view address_login_failed_text =
    "Your Minecraft login could not be verified. Sign in again and retry.";
inline constexpr std::string_view sign_in_for_address_text =
    "Sign in to your Minecraft account to choose a public address.";
inline constexpr std::string_view account_changed_text = "Your account changed. Try again.";
inline constexpr std::size_t address_reply_limit = 4096;

// Exact, case-sensitive match; every unknown code is the default message.
std::string address_error_message(std::string_view code);

// 32 lower-case hex digits from a profile id with or without dashes, or the sign-in message.
Result<std::string> hosting_owner_id(std::string_view profile_id);

// One reply text: its `data` (null when missing) when `ok` is the boolean true, else the
// message of its error code.
Result<nlohmann::ordered_json> read_address_reply(std::string_view text);

// The hello's data must carry `protocol` as the integer 1.
Result<void> check_address_hello(const nlohmann::ordered_json& data);

// The login answer must name exactly the owner the session is opened for.
Result<void> check_address_login(const nlohmann::ordered_json& data, std::string_view owner_id);

std::string address_login_message(std::string_view server_id, std::string_view username);
std::string address_request_message(std::string_view op, std::string_view server_id, std::string_view name);

}  // namespace ruvo::hosting
