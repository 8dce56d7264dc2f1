/*
 * Runs the Xbox steps of a sign-in: a Microsoft access token is traded for an Xbox user token, and
 * that one for an XSTS token with its user hash. Both steps post through post_xbox_json and
 * send_sign_in_request, then give a successful body to a parser and a refused one to
 * xbox_error_message. Failures travel as Result texts, and those for a missing field or a refusal
 * mask the body they quote. No state is kept between calls.
 */
#include "accounts/xbox_auth.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "accounts/token_masking.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/json/json.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::accounts {

// Ties the spelling "XErr" in the answer to the field that xerr_code passes on.
constexpr auto json_fields(json::For<XboxErrorResponse>) {
    return json::record<XboxErrorResponse>("XboxErrorResponse", json::field("XErr", &XboxErrorResponse::xerr));
}

namespace xbox_auth_detail {

namespace http = core::http;

// The refusals that have a sentence of their own.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 6> xerr_sentences{{
    {2148916227, "This Xbox account has been banned."},
    {2148916233, "This Microsoft account has no Xbox profile. Create one at xbox.com or buy Minecraft first."},
    {2148916234, "Accept the Xbox Terms of Service at login.live.com first."},
    {2148916235, "Xbox Live is not available in your region."},
    {2148916236, "This account requires age verification at login.live.com."},
    {2148916238, "This account is under 18 and must be added to a Microsoft family group."},
}};

// An unreadable body and a readable one without a code both give nullopt; the callers treat the
// two alike.
std::optional<std::int64_t> xerr_code(std::string_view body) {
    const auto error = read_xbox_error_response(body);
    return error ? error->xerr : std::nullopt;
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, since an empty string is found at every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Gives null for a non-object as well as for an absent key, so look-ups can be chained on answers
// of any shape. The pointer leads into `object` and is valid only while that lives unchanged.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Reads "123" from {"DisplayClaims":{"xui":[{"uhs":"123"}]}}. The claims may be an object or an
// array, of which only the first element counts. "Xui" is tried only when "xui" is absent, and an
// empty array, another type or a non-string hash gives nullopt.
std::optional<std::string> user_hash(const nlohmann::ordered_json& answer) {
    const auto* claims = member(answer, "DisplayClaims");
    if (claims == nullptr) return std::nullopt;
    const auto* xui = member(*claims, "xui");
    if (xui == nullptr) xui = member(*claims, "Xui");
    if (xui == nullptr) return std::nullopt;
    const nlohmann::ordered_json* element = nullptr;
    if (xui->is_object()) element = xui;
    if (xui->is_array() && !xui->empty()) element = &xui->front();
    const auto* uhs = element == nullptr ? nullptr : member(*element, "uhs");
    if (uhs == nullptr || !uhs->is_string()) return std::nullopt;
    return uhs->get<std::string>();
}

// The answer again, compact with members in byte order, with no token in it.
std::string hidden_answer_text(const nlohmann::ordered_json& answer) {
    // Parsing the text again into plain json is what sorts the members, as its objects are ordered
    // maps.
    auto sorted = nlohmann::json::parse(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    mask_token_members(sorted);
    return sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

boost::asio::awaitable<Result<http::Response>> send_ticket(const http::HttpClient& client, std::string_view prefix,
                                                           std::string_view access_token) {
    // The nested pairs become JSON objects. With prefix "d" and token "abc" the ticket reads
    // "d=abc".
    nlohmann::json body = {
        {"Properties",
         {{"AuthMethod", "RPS"}, {"SiteName", "user.auth.xboxlive.com"},
          {"RpsTicket", fmt::format("{}={}", prefix, access_token)}}},
        {"RelyingParty", "http://auth.xboxlive.com"},
        {"TokenType", "JWT"},
    };
    auto response =
        co_await post_xbox_json(client, http::endpoints().xbox_user_auth + "/user/authenticate", std::move(body));
    co_return response;
}

}  // namespace xbox_auth_detail

// Not a coroutine: the job's lambda never becomes part of a coroutine frame.
boost::asio::awaitable<Result<core::http::Response>> send_sign_in_request(core::http::HttpClient client,
                                                                          core::http::Request request) {
    // The job owns its client and request, so the caller need not keep either alive during the
    // wait.
    return core::await_blocking(
        [client = std::move(client), request = std::move(request)] { return client.send(request); });
}

// Parsers and error texts both work on this decoded text, not on the raw bytes.
std::string answer_body_text(const core::http::Response& response) { return core::decode_utf8_lossy(response.body); }

std::string sign_in_status_text(int status) { return core::http::status_text_or_unknown(status); }

boost::asio::awaitable<Result<core::http::Response>> post_xbox_json(core::http::HttpClient client, std::string url,
                                                                    nlohmann::json body) {
    core::http::Request request{.method = "POST", .url = std::move(url)};
    request.headers.add("Accept", "application/json");
    request.headers.add("Content-Type", "application/json");
    request.headers.add("x-xbl-contract-version", "1");
    // Compact output; invalid UTF-8 in a token is replaced, where the default handler would throw.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto response = co_await send_sign_in_request(std::move(client), std::move(request));
    co_return response;
}

boost::asio::awaitable<Result<std::string>> authenticate_xbox_live(core::http::HttpClient client,
                                                                   std::string access_token) {
    // At most two requests. A failed send ends the loop at once, and so does any success, even one
    // whose body then fails to parse; only a refusal without an XErr code on the "t" round leads
    // to the "d" round.
    for (const std::string_view prefix : {"t", "d"}) {
        auto response = co_await xbox_auth_detail::send_ticket(client, prefix, access_token);
        if (!response) co_return fail(response.error());
        const auto body = answer_body_text(*response);
        if (response->is_success()) co_return parse_xbox_token_response(body);
        // Some accounts take their ticket only in the "d=" form, and say so without a code.
        if (xbox_auth_detail::xerr_code(body) || prefix == "d") co_return fail(xbox_error_message(body, response->status));
    }
    // Control does not get here, because the "d" round returns in every case. The statement gives
    // the coroutine a result on the path that the loop's form leaves open.
    co_return fail("unreachable");
}

boost::asio::awaitable<Result<XstsAuthorization>> authorize_xsts(core::http::HttpClient client,
                                                                 std::string user_token) {
    // json::array makes it explicit that the single user token is sent as a list of one.
    nlohmann::json body = {
        {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", nlohmann::json::array({std::move(user_token)})}}},
        {"RelyingParty", "rp://api.minecraftservices.com/"},
        {"TokenType", "JWT"},
    };
    auto response = co_await post_xbox_json(std::move(client), core::http::endpoints().xsts_auth + "/xsts/authorize",
                                            std::move(body));
    if (!response) co_return fail(response.error());
    const auto text = answer_body_text(*response);
    if (response->is_success()) co_return parse_xsts_response(text);
    // The message builder is shared with the Xbox Live step, so its name is swapped afterwards:
    // "Xbox Live auth failed (XErr 5)" becomes "XSTS auth failed (XErr 5)". The swap covers the
    // whole message, a quoted body included.
    co_return fail(xbox_auth_detail::replace_all(xbox_error_message(text, response->status), "Xbox Live", "XSTS"));
}

// `label` opens the error text and so names the step whose answer could not be read.
Result<nlohmann::ordered_json> parse_auth_json(std::string_view body, std::string_view label) {
    auto value = json::read_text<nlohmann::ordered_json>(body);
    if (!value) return fail(fmt::format("{}: invalid JSON ({})", label, value.error()));
    return value;
}

Result<std::string> parse_xbox_token_response(std::string_view body) {
    auto answer = parse_auth_json(body, "Xbox Live response");
    if (!answer) return fail(answer.error());
    const auto* token = xbox_auth_detail::member(*answer, "Token");
    // Valid JSON that is not an object also ends here, as member() gives null for it.
    if (token == nullptr || !token->is_string()) {
        return fail(fmt::format("Xbox Live response missing Token field: {}", mask_token_members(body)));
    }
    return token->get<std::string>();
}

// Needs two values from one answer, and checks the token before the user hash, so an answer
// lacking both is reported for its token.
Result<XstsAuthorization> parse_xsts_response(std::string_view body) {
    auto answer = parse_auth_json(body, "XSTS response");
    if (!answer) return fail(answer.error());
    const auto* token = xbox_auth_detail::member(*answer, "Token");
    if (token == nullptr || !token->is_string()) {
        return fail(fmt::format("XSTS response missing Token field: {}", mask_token_members(body)));
    }
    auto uhs = xbox_auth_detail::user_hash(*answer);
    if (!uhs) {
        return fail(fmt::format("XSTS response missing user hash: {}", xbox_auth_detail::hidden_answer_text(*answer)));
    }
    // `token` still points into `answer`, which has not been changed since the look-up, so copying
    // from it here is valid.
    return XstsAuthorization{.token = token->get<std::string>(), .uhs = std::move(*uhs)};
}

// The parser's own error is dropped, since a refusal need not be JSON and the caller then falls
// back to the status.
std::optional<XboxErrorResponse> read_xbox_error_response(std::string_view body) {
    auto error = json::read_text<XboxErrorResponse>(body);
    if (!error) return std::nullopt;
    return *error;
}

std::string xbox_error_message(std::string_view body, int status) {
    // A code outranks status and body: a known one gives just its sentence, another one just its
    // number. The codes lie above 2147483647, so they need the 64-bit type.
    if (const auto code = xbox_auth_detail::xerr_code(body)) {
        for (const auto& [known, sentence] : xbox_auth_detail::xerr_sentences) {
            if (known == *code) return std::string(sentence);
        }
        return fmt::format("Xbox Live auth failed (XErr {})", *code);
    }
    // Without this case an empty body would leave the message ending in a bare ". " after the
    // status.
    if (body.empty()) return fmt::format("Xbox Live auth failed: {}", sign_in_status_text(status));
    return fmt::format("Xbox Live auth failed: {}. {}", sign_in_status_text(status), mask_token_members(body));
}

}  // namespace ruvo::accounts
