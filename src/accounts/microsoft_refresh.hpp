#pragma once
// The two grants of Microsoft's token endpoint: a fresh token pair for a refresh token, and the
// shared form request that the sign-in's code exchange sends too.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::accounts {

struct RefreshedMicrosoftTokens {
    std::string access_token;
    std::string refresh_token;  // replaces the one that was sent
    std::uint64_t expires_in = 3600;

    bool operator==(const RefreshedMicrosoftTokens&) const = default;
};

// Where obtained_at readings come from; empty: std::chrono::steady_clock.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point monotonic_now(const MonotonicClock& clock);

using FormPairs = std::vector<std::pair<std::string_view, std::string>>;

// "key=value&..." with every value percent-encoded; keys are sent as they are.
std::string encode_form(const FormPairs& pairs);

// POSTs the pairs as a form to the token endpoint, asking for JSON. Any status is an answer;
// no answer at all is the client's own text.
boost::asio::awaitable<Result<core::http::Response>> post_microsoft_token_form(core::http::HttpClient client,
                                                                               FormPairs pairs);

// The refresh-token grant. The status is never looked at: the answer's own fields decide.
boost::asio::awaitable<Result<RefreshedMicrosoftTokens>> refresh_microsoft_token(core::http::HttpClient client,
                                                                                 std::string refresh_token);

// Judges one answer of the refresh grant (the body as received).
Result<RefreshedMicrosoftTokens> read_refreshed_microsoft_tokens(std::string_view body);

}  // namespace ruvo::accounts
