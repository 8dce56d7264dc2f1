// The readers of token answers. An answer of the Microsoft token endpoint read from either form
// reads the same when written again as form pairs and as JSON; a refused Minecraft login answer
// never repeats the refresh token it carried.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "accounts/microsoft_tokens.hpp"
#include "accounts/minecraft_login.hpp"
#include "core/text/percent.hpp"
#include "fuzz_support.hpp"

namespace accounts = ruvo::accounts;
using ruvo::fuzz::require;

namespace {

// The fixed first pair lets each later one start with "&". An access token "a b" alone gives
// "token_type=bearer&access_token=a%20b". A field that is unset is left out, while an empty one is
// written as "error=", so the reader must keep the two apart.
std::string as_form(const accounts::MicrosoftTokenAnswer& answer) {
    std::string form = "token_type=bearer";
    const auto add = [&form](std::string_view key, const std::optional<std::string>& value) {
        if (value) form += fmt::format("&{}={}", key, ruvo::core::percent_encode(*value));
    };
    add("access_token", answer.access_token);
    add("refresh_token", answer.refresh_token);
    add("error", answer.error);
    add("error_description", answer.error_description);
    if (answer.expires_in) form += fmt::format("&expires_in={}", *answer.expires_in);
    return form;
}

// Unset fields get no key at all, not a null, to match what as_form leaves out.
std::string as_json(const accounts::MicrosoftTokenAnswer& answer) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    const auto add = [&object](const char* key, const std::optional<std::string>& value) {
        if (value) object[key] = *value;
    };
    add("access_token", answer.access_token);
    add("refresh_token", answer.refresh_token);
    add("error", answer.error);
    add("error_description", answer.error_description);
    if (answer.expires_in) object["expires_in"] = *answer.expires_in;
    // dump() throws on a string that is not valid UTF-8, and nothing here catches it, so an answer
    // that let such bytes through ends the run.
    return object.dump();
}

void check_microsoft_answer(std::string_view body) {
    auto answer = accounts::parse_microsoft_token_response(body);
    if (!answer) return;
    // Both texts are made from the first answer, so an error in one form cannot carry over into
    // the other.
    for (const std::string& written : {as_form(*answer), as_json(*answer)}) {
        auto again = accounts::parse_microsoft_token_response(written);
        require(again.has_value(), "a written answer reads", written);
        require(*again == *answer, "a written answer reads the same", written);
    }
}

// The refresh token of a JSON object body, when it stands in the text once as it is.
std::optional<std::string> lone_refresh_token(std::string_view body) {
    // With the last argument false, a body that is not JSON gives a discarded value instead of an
    // exception, and is_object() is false for it.
    const auto tree = nlohmann::json::parse(body, nullptr, false);
    if (!tree.is_object()) return std::nullopt;
    const auto found = tree.find("refresh_token");
    if (found == tree.end() || !found->is_string()) return std::nullopt;
    const auto& token = found->get_ref<const std::string&>();
    // A short or purely alphabetic token, such as "error", could stand in the message by its own
    // wording and fail the check wrongly. "abcdefg1", with eight characters and a digit, is just
    // enough.
    const bool word_like = token.size() >= 8 && token.find_first_of("0123456789") != std::string::npos;
    const auto at = body.find(token);
    // A token written with JSON escapes may not be found in the raw body. One that occurs twice
    // may also be the value of another field, which a message may quote, so neither is used.
    if (!word_like || at == std::string_view::npos || body.find(token, at + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return token;
}

// Only refusals are looked at, as only they carry a message. The token is taken from the body
// independently of the reader under test.
void check_minecraft_answer(std::string_view body) {
    auto response = accounts::parse_minecraft_login_response(body);
    if (response) return;
    if (auto token = lone_refresh_token(body)) {
        require(response.error().find(*token) == std::string::npos, "the refresh token stays out of the message",
                response.error());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = ruvo::fuzz::as_text(data, size);
    check_microsoft_answer(body);
    check_minecraft_answer(body);
    return 0;
}
