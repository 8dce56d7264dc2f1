#pragma once
// Xbox Live user authentication and XSTS authorization: a Microsoft access token becomes the
// Xbox Live user token, and that the XSTS token with the user hash the Minecraft login needs.
// Also the readers of the authentication answers and the sentences of Xbox refusals.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::accounts {

struct XstsAuthorization {
    std::string token;
    std::string uhs;  // the user hash

    bool operator==(const XstsAuthorization&) const = default;
};

// The error body of a refused Xbox answer: its "XErr" code, when it has a readable one.
struct XboxErrorResponse {
    std::optional<std::int64_t> xerr;
};

// POSTs `body` (written compactly, object keys in byte order, as nlohmann::json keeps them)
// with the three headers the Xbox services want. Any status is an answer; no answer at all is
// the client's own error text.
boost::asio::awaitable<Result<core::http::Response>> post_xbox_json(core::http::HttpClient client,
                                                                    std::string url, nlohmann::json body);

// The Xbox Live user token for a Microsoft access token. The ticket is tried as "t=" and, when
// that is refused without an XErr code, once more as "d=".
boost::asio::awaitable<Result<std::string>> authenticate_xbox_live(core::http::HttpClient client,
                                                                   std::string access_token);

// The XSTS token and user hash for the Minecraft services.
boost::asio::awaitable<Result<XstsAuthorization>> authorize_xsts(core::http::HttpClient client,
                                                                 std::string user_token);

// The whole body as one JSON value, or "{label}: invalid JSON ({reader's message})".
Result<nlohmann::ordered_json> parse_auth_json(std::string_view body, std::string_view label);
Result<std::string> parse_xbox_token_response(std::string_view body);
Result<XstsAuthorization> parse_xsts_response(std::string_view body);

// Nothing for a body that is not such JSON, or whose "XErr" is missing, null or not an i64.
std::optional<XboxErrorResponse> read_xbox_error_response(std::string_view body);

// The sentence the player sees for a refused Xbox Live answer.
std::string xbox_error_message(std::string_view body, int status);

// Sends one request of the sign-in chain on the blocking pool (the shared client blocks), so
// the awaiting task holds no worker. Any status is an answer.
boost::asio::awaitable<Result<core::http::Response>> send_sign_in_request(core::http::HttpClient client,
                                                                          core::http::Request request);

// A failed answer's body as text: lossy UTF-8; the client holds it whole, so it never fails.
std::string answer_body_text(const core::http::Response& response);

// "{status}" of the sign-in texts: "401 Unauthorized", "599 <unknown status code>".
std::string sign_in_status_text(int status);

}  // namespace ruvo::accounts
