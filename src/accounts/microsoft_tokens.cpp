/*
 * Reads the token endpoint's answers, and keeps the tokens of an unfinished sign-in in one slot
 * guarded by a mutex. A body is trimmed and then read as JSON or as form pairs, and both readers
 * fill the same answer record, so callers need not know which format arrived. Whether a login
 * failure is final is decided by searching its message for fixed phrases.
 */
#include "accounts/microsoft_tokens.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/http/endpoints.hpp"
#include "core/json/json.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::accounts {
namespace microsoft_tokens_detail {

using Json = nlohmann::ordered_json;

// Matched as case-sensitive substrings, so the wording of the failure messages matters: a reworded
// message that no longer holds its phrase would count as resumable.
constexpr std::array<std::string_view, 7> final_error_phrases{
    "no Xbox profile",         "not available in your region", "Microsoft family group",
    "Xbox Terms of Service",   "age verification",             "has been banned",
    "No Minecraft profile found",
};

std::optional<std::string> json_text(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A string goes through parse_unsigned_decimal, so "3600" counts while "-1" gives nothing. A
// fraction such as 3600.5 gives nothing either.
std::optional<std::uint64_t> json_expires_in(const Json& object) {
    const auto found = object.find("expires_in");
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    // A negative number is taken bit for bit, as the service's own readers do.
    if (found->is_number_integer()) return static_cast<std::uint64_t>(found->get<std::int64_t>());
    if (found->is_string()) return parse_unsigned_decimal(found->get_ref<const std::string&>());
    return std::nullopt;
}

Result<MicrosoftTokenAnswer> read_json_answer(std::string_view text) {
    auto document = json::read_text<Json>(text);
    if (!document) return fail(fmt::format("Microsoft token JSON invalid: {}", document.error()));
    MicrosoftTokenAnswer answer;
    if (!document->is_object()) return answer;
    answer.access_token = json_text(*document, "access_token");
    answer.refresh_token = json_text(*document, "refresh_token");
    answer.expires_in = json_expires_in(*document);
    answer.error = json_text(*document, "error");
    answer.error_description = json_text(*document, "error_description");
    return answer;
}

// Percent-decoding can yield arbitrary bytes: "%FF" becomes a lone 0xFF, which is not UTF-8. The
// walk checks each sequence in turn, and the error names only a length and an index, never the
// value, which may be a token.
Result<std::string> decoded_form_value(std::string_view raw) {
    std::string value = core::percent_decode(raw);
    for (std::size_t at = 0; at < value.size();) {
        const auto step = core::decode_utf8_step(std::string_view(value).substr(at));
        if (!step.valid) return fail(fmt::format("invalid utf-8 sequence of {} bytes from index {}", step.length, at));
        at += step.length;
    }
    return value;
}

// Takes one pair per round: "access_token=a&expires_in=60" sets the token, drops everything up to
// and including the "&", then sets 60. Keys are compared undecoded and unknown ones are ignored,
// yet their values are still decoded, so bad UTF-8 there fails the whole answer. For a repeated
// key the last value wins.
Result<MicrosoftTokenAnswer> read_form_answer(std::string_view text) {
    MicrosoftTokenAnswer answer;
    while (true) {
        const auto amp = text.find('&');
        const auto pair = text.substr(0, amp);
        const auto eq = pair.find('=');
        const auto key = pair.substr(0, eq);
        // Without the npos test, eq + 1 would wrap to 0 and a pair with no "=" would get its own
        // key as the value.
        auto value = decoded_form_value(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!value) return fail(value.error());
        if (key == "access_token") answer.access_token = std::move(*value);
        else if (key == "refresh_token") answer.refresh_token = std::move(*value);
        else if (key == "error") answer.error = std::move(*value);
        else if (key == "error_description") answer.error_description = std::move(*value);
        else if (key == "expires_in") answer.expires_in = parse_unsigned_decimal(*value);
        // Tested after the pair is stored, so the last pair, which has no "&" behind it, still
        // counts.
        if (amp == std::string_view::npos) return answer;
        text.remove_prefix(amp + 1);
    }
}

}  // namespace microsoft_tokens_detail

std::string microsoft_authorize_url() { return core::http::endpoints().microsoft_login + "/oauth20_authorize.srf"; }

std::string microsoft_token_url() { return core::http::endpoints().microsoft_login + "/oauth20_token.srf"; }

// Tokens still waiting from an earlier sign-in are overwritten; the slot holds one set at most.
void KeptMicrosoftTokens::replace(MicrosoftTokens tokens) {
    std::lock_guard lock(mutex_);
    tokens_ = std::move(tokens);
}

std::optional<MicrosoftTokens> KeptMicrosoftTokens::take() {
    std::lock_guard lock(mutex_);
    // The exchange leaves the slot empty, so two callers cannot both get the same tokens. Merely
    // moving out of the optional would leave it engaged, holding moved-from strings.
    return std::exchange(tokens_, std::nullopt);
}

void KeptMicrosoftTokens::clear() {
    std::lock_guard lock(mutex_);
    tokens_.reset();
}

KeptMicrosoftTokens& kept_microsoft_tokens() {
    static KeptMicrosoftTokens slot;
    return slot;
}

// "+5" gives 5, while "++5", "12a" and "18446744073709551616" (one past the u64 range) give
// nothing.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign of its own here, so only digits reach the end.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Result<MicrosoftTokenAnswer> parse_microsoft_token_response(std::string_view body) {
    // Trimmed first, so that leading white space cannot hide the "{" that selects the JSON reader.
    // Other text, such as "[]", is read as form pairs and gives an answer with every field absent.
    const auto text = core::trim_white_space(body);
    if (text.empty()) return fail("Microsoft token response was empty");
    if (text.starts_with('{')) return microsoft_tokens_detail::read_json_answer(text);
    return microsoft_tokens_detail::read_form_answer(text);
}

bool is_final_login_error(std::string_view message) {
    for (const auto phrase : microsoft_tokens_detail::final_error_phrases) {
        if (message.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace ruvo::accounts
