/*
 * Trades a Microsoft refresh token for a new token pair. The pairs of the grant are encoded into a
 * form body, posted to the token endpoint, and the body that comes back is parsed and judged field
 * by field. The form post is separate from the judging, so another grant can send its own pairs
 * and read the answer its own way. Nothing is kept here between calls.
 */
#include "accounts/microsoft_refresh.hpp"

#include <fmt/format.h>

#include "accounts/microsoft_tokens.hpp"
#include "accounts/token_masking.hpp"
#include "accounts/xbox_auth.hpp"
#include "core/text/percent.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::accounts {

// Calling an empty std::function throws std::bad_function_call, so the clock is tested before it
// is used.
std::chrono::steady_clock::time_point monotonic_now(const MonotonicClock& clock) {
    return clock ? clock() : std::chrono::steady_clock::now();
}

std::string encode_form(const FormPairs& pairs) {
    std::string body;
    for (const auto& [key, value] : pairs) {
        // An empty body marks the first pair, so {"a","1"} and {"b","2"} give "a=1&b=2", and no
        // pairs give an empty body.
        if (!body.empty()) body += '&';
        body += key;
        body += '=';
        body += core::percent_encode(value);
    }
    return body;
}

boost::asio::awaitable<Result<core::http::Response>> post_microsoft_token_form(core::http::HttpClient client,
                                                                               FormPairs pairs) {
    core::http::Request request{.method = "POST", .url = microsoft_token_url()};
    request.headers.add("Accept", "application/json");
    request.headers.add("Content-Type", "application/x-www-form-urlencoded");
    request.body = encode_form(pairs);
    co_return co_await send_sign_in_request(std::move(client), std::move(request));
}

Result<RefreshedMicrosoftTokens> read_refreshed_microsoft_tokens(std::string_view body) {
    auto answer = parse_microsoft_token_response(body);
    if (!answer) return fail(std::move(answer.error()));
    // Tested before the tokens, so an answer with both an error and tokens is a failure. The bare
    // error code is used only when there is no description.
    if (answer->error) return fail(answer->error_description.value_or(*answer->error));
    // The body can carry a refresh token beside the fault; it never reaches the text.
    if (!answer->access_token) return fail(fmt::format("Microsoft refresh missing access_token: {}", mask_token_members(body)));
    // By now the body is known to hold an access token, and this message quotes none of it.
    if (!answer->refresh_token) return fail("No refresh token returned");
    // An absent or unreadable lifetime becomes 3600 seconds, but a stated 0 stays 0.
    return RefreshedMicrosoftTokens{.access_token = std::move(*answer->access_token),
                                    .refresh_token = std::move(*answer->refresh_token),
                                    .expires_in = answer->expires_in.value_or(3600)};
}

boost::asio::awaitable<Result<RefreshedMicrosoftTokens>> refresh_microsoft_token(core::http::HttpClient client,
                                                                                 std::string refresh_token) {
    // The keys are views of string literals, so they stay valid while the coroutine is suspended;
    // the values are owned strings.
    FormPairs pairs{{"client_id", std::string(MICROSOFT_CLIENT_ID)},
                    {"grant_type", "refresh_token"},
                    {"refresh_token", std::move(refresh_token)},
                    {"scope", std::string(MICROSOFT_SCOPE)}};
    auto response = co_await post_microsoft_token_form(std::move(client), std::move(pairs));
    if (!response) co_return fail(std::move(response.error()));
    co_return read_refreshed_microsoft_tokens(answer_body_text(*response));
}

}  // namespace ruvo::accounts

#pragma GCC diagnostic pop
