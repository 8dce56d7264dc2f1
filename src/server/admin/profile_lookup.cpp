/*
 * Turns a player name into a uuid and the registered spelling with one request to the Mojang
 * profile API. The name is checked first, then the body is fetched, and its JSON is read field by
 * field into a Player. Three outcomes of the request are kept apart: a failure is an error, an
 * unknown name is an empty optional, and a body moves on to parsing. The awaitable functions run
 * the same blocking lookup through await_blocking.
 */
#include "server/admin/profile_lookup.hpp"

#include <algorithm>

#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/runtime_asio.hpp"
#include "server/software/provider_client.hpp"

namespace ruvo::server {

namespace {

namespace software = server::software;

constexpr std::string_view status_error_prefix = "Download provider returned an error: ";

bool is_blank(std::string_view body) {
    return std::all_of(body.begin(), body.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The answer's body, or none when the API says the name is unknown.
Result<std::optional<std::string>> fetch_profile_body(std::string_view name) {
    auto client = core::http::download_http_client();
    if (!client) return fail(std::move(client.error()));
    const auto base = core::http::endpoints().mojang_api;
    const std::vector<std::string> allowed{software::provider_host(base)};
    const auto address = base + "/users/profiles/minecraft/" + std::string(name);
    auto body = software::provider_get(*client, address, allowed, software::provider_metadata_limit);
    if (!body) {
        // The status is recognised by the error's text, so this comparison has to come before
        // with_status_phrase rewrites it.
        if (body.error() == software::provider_status_error(404)) return std::optional<std::string>{};
        return fail(core::http::with_status_phrase(std::move(body.error()), status_error_prefix));
    }
    if (is_blank(*body)) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(*body)};
}

Result<Player> player_from_answer(const nlohmann::json& answer) {
    // The value is const, and operator[] with a missing key is undefined on a const JSON object,
    // so contains must be asked first. A missing or non-text name counts as not found, a malformed
    // one as an invalid response.
    if (!answer.is_object() || !answer.contains("name") || !answer["name"].is_string()) {
        return fail(std::string(profile_not_found_text));
    }
    const auto name = answer["name"].get<std::string>();
    if (!is_valid_player_name(name)) return fail("Invalid profile response.");
    if (!answer.contains("id") || !answer["id"].is_string()) return fail("Missing profile ID.");
    auto id = read_player_profile(answer["id"].get<std::string>());
    if (!id) return fail(std::move(id.error()));
    return Player{.uuid = std::move(*id), .name = name};
}

}  // namespace

Result<Player> lookup_player_profile_blocking(std::string_view name) {
    // The name goes into the address unescaped, so this check must stay ahead of the request.
    if (!is_valid_player_name(name)) return fail(std::string(invalid_username_text));
    auto body = fetch_profile_body(name);
    if (!body) return fail(std::move(body.error()));
    if (!*body) return fail(std::string(profile_not_found_text));
    // With false as the last argument, broken JSON gives a discarded value instead of an
    // exception.
    const auto answer = nlohmann::json::parse(**body, nullptr, false);
    if (answer.is_discarded()) return fail(std::string(software::provider_metadata_unreadable_text));
    return player_from_answer(answer);
}

// Not a coroutine: g++ 12 destroys a lambda temporary inside a co_await expression twice.
boost::asio::awaitable<Result<Player>> lookup_player_profile(std::string name) {
    return core::await_blocking([name = std::move(name)] { return lookup_player_profile_blocking(name); });
}

boost::asio::awaitable<Result<Player>> local_server_player_profile(std::string name) {
    return lookup_player_profile(std::move(name));
}

}  // namespace ruvo::server
