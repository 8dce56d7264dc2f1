/*
 * Announces a Minecraft session join for the active account and reports the username and server id
 * it was announced under. The join picks an id, builds the JSON request, sends it on the blocking
 * pool and turns the status into a result. Errors from the account lookup or the transport end it
 * early.
 */
#include "hosting/sharing/signaling_login.hpp"

#include <algorithm>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "accounts/session_refresh.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/runtime_asio.hpp"

namespace ruvo::hosting {
namespace {

std::string join_body(const accounts::StoredAccount& account, const std::string& server_id) {
    std::string profile = account.id;
    // Removes the dashes a UUID may carry, turning 36 characters into 32; an id without dashes is
    // unchanged.
    std::erase(profile, '-');
    nlohmann::ordered_json body{
        {"accessToken", account.mc_access_token}, {"selectedProfile", profile}, {"serverId", server_id}};
    return body.dump();
}

// A 403 with the body "denied" gives "Mojang join failed: HTTP 403 Forbidden. denied"; an empty
// body leaves out the last part.
std::string join_failure(const core::http::Response& response) {
    const auto phrase = core::http::reason_phrase(response.status);
    std::string text = "Mojang join failed: HTTP ";
    text += phrase.empty() ? std::string("<unknown status code>") : fmt::format("{} {}", response.status, phrase);
    if (!response.body.empty()) text += ". " + response.body;
    return text;
}

// Not a coroutine: the request goes to the blocking pool without passing through a coroutine
// frame's temporaries.
boost::asio::awaitable<Result<core::http::Response>> post_join(core::http::Request request) {
    // The lambda owns the request, so the pool's work does not depend on this function's
    // parameter, which is gone once the awaitable is returned.
    return core::await_blocking(
        [request = std::move(request)] { return core::http::shared_http_client().send(request); });
}

}  // namespace

boost::asio::awaitable<Result<SignalingLogin>> mojang_session_join(std::shared_ptr<core::AppHandle> app,
                                                                   std::optional<std::string> challenge) {
    // Must come before the account is read: a copy taken earlier would still hold the token from
    // before the renewal.
    co_await accounts::renew_account_tokens(app);
    auto account = accounts::active_account(app.get());
    if (!account) co_return fail(std::move(account.error()));
    // A missing or unusable challenge does not fail the join but switches to a time-based id, so
    // callers must take the id from the result.
    const auto usable = challenge ? usable_challenge(*challenge) : std::nullopt;
    const std::string server_id = usable ? signaling_server_id(*usable) : signaling_server_id_time();
    core::http::Request request{.method = "POST",
                                .url = core::http::endpoints().session_server + "/session/minecraft/join",
                                .headers = {},
                                .body = join_body(*account, server_id)};
    request.headers.add("Authorization", "Bearer " + account->mc_access_token);
    request.headers.add("Content-Type", "application/json");
    auto answer = co_await post_join(std::move(request));
    if (!answer) co_return fail("Mojang join request failed: " + answer.error());
    // Success is exactly 204; another 2xx status, such as 200, is reported as a failure too.
    if (answer->status != 204) co_return fail(join_failure(*answer));
    fmt::print("[Signaling Auth] Mojang join OK for {} (server_id={})\n", account->username, server_id);
    // Output to a pipe or file is buffered, so the flush makes the line appear at once.
    std::fflush(stdout);
    co_return SignalingLogin{.username = account->username, .server_id = server_id};
}

boost::asio::awaitable<Result<SignalingLogin>> prepare_signaling_login(std::shared_ptr<core::AppHandle> app,
                                                                       std::optional<std::string> challenge) {
    co_return co_await mojang_session_join(std::move(app), std::move(challenge));
}

}  // namespace ruvo::hosting
