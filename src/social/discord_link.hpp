#pragma once
// Linking a Discord account: the browser half of an OAuth2 authorization-code flow with PKCE
// for a public client. The launcher opens Discord's page, takes the redirect on the in-game
// link receiver and hands code and verifier to the front end, which does the token exchange;
// no client secret and no token ever reach the launcher.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/guarded.hpp"
#include "core/http_server.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::social {

inline constexpr std::string_view default_discord_oauth_redirect = "http://127.0.0.1:17474/discord-oauth";
inline constexpr std::string_view discord_not_configured_text =
    "Discord is not configured: set DISCORD_APPLICATION_ID.";

struct PendingDiscordLink {
    std::string code_verifier;
    std::string state;
    std::string redirect_uri;
};

// The one link in progress; a new start replaces it, a redirect with its state takes it out.
core::Guarded<std::optional<PendingDiscordLink>>& DISCORD_PENDING_LINK();

struct DiscordOAuthCode {
    std::string code;
    std::string state;
    std::string redirect_uri;
    std::string code_verifier;
};

constexpr auto json_fields(json::For<DiscordOAuthCode>) {
    using json::field;
    using C = DiscordOAuthCode;
    return json::record<C>("DiscordOAuthCode", field("code", &C::code), field("state", &C::state),
                           field("redirect_uri", &C::redirect_uri), field("code_verifier", &C::code_verifier));
}

// `byte_count` secure random bytes as base64url without padding.
std::string random_url_token(std::size_t byte_count);
// base64url without padding of the SHA-256 of the verifier: the S256 challenge.
std::string pkce_challenge(std::string_view code_verifier);

// DISCORD_OAUTH_REDIRECT trimmed, else the default address.
std::string discord_oauth_redirect();
// The words of DISCORD_OAUTH_SCOPES joined with one space, else "identify".
std::string discord_oauth_scope();

// Stores a fresh pending link, sends "discord-link-started" and opens the authorize URL in the
// browser (a refusal is printed, not returned); answers the URL.
Result<std::string> start_discord_link(core::AppHandle& app);

// Takes the pending link when `state` is its state; the pending link stays on a mismatch.
Result<DiscordOAuthCode> take_pending_discord_link(std::string_view code, std::string_view state);

// The redirect target's answer to its three query keys.
core::http_server::Response handle_discord_oauth(core::AppHandle& app, const std::optional<std::string>& code,
                                                 const std::optional<std::string>& state,
                                                 const std::optional<std::string>& error);

// GET /discord-oauth(/) and GET /discord-status on the receiver.
void discord_link_routes(core::http_server::Router& router, core::AppHandle& app);

}  // namespace ruvo::social
