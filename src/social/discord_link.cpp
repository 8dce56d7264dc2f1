/*
 * Runs the launcher's side of linking a Discord account. start_discord_link() keeps a new verifier
 * and state in the single guarded slot and opens the authorize page. The browser's redirect comes
 * back through the routes to handle_discord_oauth(), which takes the slot's content if the state
 * matches and emits it with the code to the front end. The slot is the only state shared between
 * the two halves, so it has to be filled before the browser opens.
 */
#include "social/discord_link.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "core/base64.hpp"
#include "core/http/endpoints.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"
#include "social/discord_link_page.hpp"
#include "social/discord_presence.hpp"
#include "social/lan_ipc_body.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;

namespace {

constexpr std::string_view oauth_code_event = "discord-oauth-code";
constexpr std::string_view oauth_error_event = "discord-oauth-error";
constexpr std::string_view link_failed_title = "Discord link failed";

// Standard base64 with its two URL-unfriendly characters swapped and the padding removed: the
// bytes fb ff encode as "+/8=" and come out as "-_8".
std::string base64url_unpadded(std::string_view bytes) {
    auto text = core::encode_base64(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (auto& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

// An unset variable and an empty one look the same to callers.
std::string environment_text(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Splits on Unicode white space; runs of it give no empty words. Invalid bytes stay in the word
// they occur in. The loop relies on each decoding step having a length of at least 1.
std::vector<std::string> unicode_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    while (!text.empty()) {
        const auto step = core::decode_utf8_step(text);
        if (step.valid && core::is_unicode_white_space(step.value)) {
            if (!word.empty()) words.push_back(std::exchange(word, {}));
        } else {
            word.append(text.substr(0, step.length));
        }
        text.remove_prefix(step.length);
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The text travels as a quoted JSON string, and a failed emit is ignored, so the caller goes on.
void emit_text(core::AppHandle& app, std::string_view event, std::string_view text) {
    (void)app.emit(event, json::dump_compact(nlohmann::ordered_json(std::string(text))));
}

// Title and detail may be passed raw, even when they come from the query: the page renderer
// escapes them.
http_server::Response page_response(int status, bool ok, std::string_view title, std::string_view detail) {
    auto response = http_server::text_response(status, render_discord_oauth_page(ok, title, detail));
    response.headers.set("Content-Type", "text/html; charset=utf-8");
    return response;
}

// Tells both sides: the front end through the error event, the browser through a 400 page.
http_server::Response link_failed(core::AppHandle& app, const std::string& reason) {
    emit_text(app, oauth_error_event, reason);
    return page_response(400, false, link_failed_title, reason);
}

// Whether a redirect's `state` names the link in progress, without taking it.
Result<void> check_pending_state(std::string_view state) {
    auto checked = DISCORD_PENDING_LINK().with([&](std::optional<PendingDiscordLink>& pending) -> Result<void> {
        if (!pending) return fail("No Discord link in progress");
        if (pending->state != state) return fail("Discord OAuth state mismatch");
        return {};
    });
    // There are two layers of result: the outer one fails when the guarded slot cannot be used,
    // the inner one carries the verdict on the state.
    if (!checked) return fail(checked.error());
    return *checked;
}

}  // namespace

core::Guarded<std::optional<PendingDiscordLink>>& DISCORD_PENDING_LINK() {
    // Built on the first call, so it does not depend on the initialization order of other source
    // files.
    static core::Guarded<std::optional<PendingDiscordLink>> pending;
    return pending;
}

std::string random_url_token(std::size_t byte_count) {
    std::string bytes(byte_count, '\0');
    // A failure throws, because the buffer still holds zeros and would otherwise become a
    // predictable token. A count of 0 skips the generator and gives an empty string.
    if (byte_count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(byte_count)) != 1)
        throw std::runtime_error("the secure random generator failed");
    return base64url_unpadded(bytes);
}

// Hashes the verifier's text as it will be sent, not the random bytes behind it. The 32-byte
// digest becomes 43 characters.
std::string pkce_challenge(std::string_view code_verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(code_verifier.data()), code_verifier.size(), digest);
    return base64url_unpadded({reinterpret_cast<const char*>(digest), sizeof digest});
}

std::string discord_oauth_redirect() {
    const auto given = environment_text("DISCORD_OAUTH_REDIRECT");
    // A value of white space alone counts as unset.
    const auto trimmed = core::trim_white_space(given);
    return trimmed.empty() ? std::string(default_discord_oauth_redirect) : std::string(trimmed);
}

std::string discord_oauth_scope() {
    const auto words = unicode_words(environment_text("DISCORD_OAUTH_SCOPES"));
    if (words.empty()) return "identify";
    std::string scope;
    for (const auto& word : words) scope += (scope.empty() ? "" : " ") + word;
    return scope;
}

Result<std::string> start_discord_link(core::AppHandle& app) {
    // Without a registered application Discord would only show its own error page.
    const auto client_id = discord_application_id();
    // Checked before the slot is touched, so a start without configuration leaves an earlier
    // pending link in place.
    if (client_id.empty()) return fail(std::string(discord_not_configured_text));

    // 48 bytes give a verifier of 64 characters, within the 43 to 128 that PKCE allows; 16 bytes
    // give a state of 22.
    PendingDiscordLink link{random_url_token(48), random_url_token(16), discord_oauth_redirect()};
    const auto challenge = pkce_challenge(link.code_verifier);
    const auto url = fmt::format(
        "{}/oauth2/authorize?client_id={}&redirect_uri={}&response_type=code&scope={}&code_challenge={}"
        "&code_challenge_method=S256&state={}",
        core::http::endpoints().discord, core::percent_encode(client_id), core::percent_encode(link.redirect_uri),
        core::percent_encode(discord_oauth_scope()), core::percent_encode(challenge), core::percent_encode(link.state));
    // Stored before the browser opens, since the redirect may arrive at once. The URL is already
    // built, because the move empties `link`.
    auto stored = DISCORD_PENDING_LINK().with([&](std::optional<PendingDiscordLink>& pending) { pending = std::move(link); });
    if (!stored) return fail(stored.error());

    emit_text(app, "discord-link-started", url);
    // The link stays pending when the browser cannot be opened; the front end has the URL from the
    // event and the return value.
    if (auto opened = app.open_url(url); !opened) {
        fmt::print(stderr, "[Discord] Failed to open authorize URL: {}\n", opened.error());
    }
    return url;
}

Result<DiscordOAuthCode> take_pending_discord_link(std::string_view code, std::string_view state) {
    auto taken = DISCORD_PENDING_LINK().with([&](std::optional<PendingDiscordLink>& pending) -> Result<DiscordOAuthCode> {
        if (!pending) return fail("No Discord link in progress");
        // Returns before anything is moved out, so a redirect with a wrong state cannot spoil the
        // link in progress.
        if (pending->state != state) return fail("Discord OAuth state mismatch");
        DiscordOAuthCode answer{std::string(core::trim_white_space(code)), std::string(state), std::move(pending->redirect_uri),
                                std::move(pending->code_verifier)};
        // Comparing, moving out and resetting happen in one guarded call, so two redirects with
        // the same state cannot both get the verifier; the second finds no link.
        pending.reset();
        return answer;
    });
    if (!taken) return fail(taken.error());
    return std::move(*taken);
}

http_server::Response handle_discord_oauth(core::AppHandle& app, const std::optional<std::string>& code,
                                           const std::optional<std::string>& state,
                                           const std::optional<std::string>& error) {
    const std::string given_state = state.value_or("");
    // An error takes precedence over a code sent with it. Reporting it does not take the pending
    // link.
    if (error && !error->empty()) {
        // Any page can send the browser here; only the tab of our own link may report a refusal.
        if (auto ours = check_pending_state(given_state); !ours) return link_failed(app, ours.error());
        emit_text(app, oauth_error_event, *error);
        return page_response(400, false, "Discord authorization failed", *error);
    }
    // Answered in the browser only: no event is sent and the pending link is untouched.
    if (!code || core::trim_white_space(*code).empty()) {
        return page_response(400, false, link_failed_title, "The authorization code is missing.");
    }
    auto taken = take_pending_discord_link(*code, given_state);
    if (!taken) return link_failed(app, taken.error());
    (void)app.emit(oauth_code_event, json::write_record_compact(*taken));
    // Success here means only that the code was handed over; the token exchange is still to come.
    return page_response(200, true, "Discord authorized", "Return to RUVO to finish linking.");
}

void discord_link_routes(http_server::Router& router, core::AppHandle& app) {
    // The handler holds `app` by reference, so `app` must outlive the router.
    const http_server::Handler redirect = [&app](http_server::Request& request) {
        // The values are read by position, so the indexes below must follow the order of these
        // keys. On failure the error is itself the response to send.
        auto values = read_query_keys(request, {"code", "state", "error"});
        if (!values) return std::move(values.error());
        return handle_discord_oauth(app, (*values)[0], (*values)[1], (*values)[2]);
    };
    router.get("/discord-oauth", redirect);
    router.get("/discord-oauth/", redirect);
    // A fixed answer that shows the receiver is running; it says nothing about a link.
    router.get("/discord-status", [](http_server::Request&) { return http_server::json_response(200, R"({"ok":true})"); });
}

}  // namespace ruvo::social
