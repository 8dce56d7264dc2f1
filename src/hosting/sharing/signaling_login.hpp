#pragma once
// Proof that the signed-in player holds the Minecraft account: a session join announced to the
// Minecraft session service under a server id the other side can confirm, as a game server
// authenticates a joining player.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::hosting {

// Shared with the services that verify the joins; plain ASCII of fixed lengths.
inline constexpr std::string_view signaling_challenge_label = "ruvo-signal-1";
inline constexpr std::string_view signaling_time_label = "ruvo-signal-time-v01";
static_assert(signaling_challenge_label.size() == 13 && signaling_time_label.size() == 20);

inline constexpr std::size_t max_challenge_bytes = 128;

struct SignalingLogin {
    std::string username;
    std::string server_id;
    bool operator==(const SignalingLogin&) const = default;
};

constexpr auto json_fields(json::For<SignalingLogin>) {
    return json::record<SignalingLogin>("SignalingLogin", json::field("username", &SignalingLogin::username),
                                        json::field("server_id", &SignalingLogin::server_id));
}

// The signed two's-complement hexadecimal form the session service uses for server ids.
std::string minecraft_hex_digest(const std::array<unsigned char, 20>& digest);

// The trimmed challenge when it is 1 to 128 ASCII letters and digits; none otherwise.
std::optional<std::string> usable_challenge(std::string_view challenge);

std::string signaling_server_id(std::string_view trimmed_challenge);

// Fresh on every call: the time to the nanosecond and the process id.
std::string signaling_server_id_time();

// Renews the active account's token (whatever the outcome), then announces the join.
boost::asio::awaitable<Result<SignalingLogin>> mojang_session_join(std::shared_ptr<core::AppHandle> app,
                                                                   std::optional<std::string> challenge);

// The front end's command: the join and nothing else.
boost::asio::awaitable<Result<SignalingLogin>> prepare_signaling_login(std::shared_ptr<core::AppHandle> app,
                                                                       std::optional<std::string> challenge);

}  // namespace ruvo::hosting
