/*
 * Builds the JSON texts sent to the address service and checks those that come back, with no
 * network access of its own. Replies share one envelope: `ok` true yields `data`, otherwise the
 * `error` code becomes a user message. The hello and login checks work on data already taken out
 * of that envelope. Account ids are normalised here to the form compared with the service's
 * `owner_uuid`.
 */
#include "hosting/sharing/address_protocol.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "hosting/sharing/sharing_setup.hpp"

namespace ruvo::hosting {

// Codes are matched exactly, case included; an unknown one gets the general text, so a raw code
// does not reach the user.
std::string address_error_message(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> messages{{
        {"name-taken", "This address is already taken. Choose another name."},
        {"invalid-name", "Use 1\u201363 letters, numbers or hyphens. Start and end with a letter or number."},
        {"rate-limited", "Too many address checks. Wait a minute and try again."},
        {"reserved-name", "This name is reserved for RUVO. Choose another name."},
        {"not-configured",
         "Public address setup is not available yet. The address-service update must be installed on the VPS."},
        {"capacity-reached", "The public relay has reached its current address limit. Your local server still works."},
        {"authentication-failed", address_login_failed_text},
    }};
    for (const auto& [known, message] : messages)
        if (known == code) return std::string(message);
    return std::string(address_unavailable_text);
}

// Drops dashes and lowers A to Z, so a part like "AB-C1" becomes "abc1" before the whole is
// checked. An empty or incomplete id ends in the sign-in text.
Result<std::string> hosting_owner_id(std::string_view profile_id) {
    std::string id(profile_id);
    std::erase(id, '-');
    std::ranges::transform(id, id.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (!is_undashed_uuid(id)) return fail(std::string(sign_in_for_address_text));
    return id;
}

Result<nlohmann::ordered_json> read_address_reply(std::string_view text) {
    // With exceptions switched off, malformed JSON gives a discarded value instead of a throw.
    auto reply = nlohmann::ordered_json::parse(text, nullptr, false);
    if (reply.is_discarded()) return fail(std::string(address_unavailable_text));
    if (reply.is_object()) {
        const auto ok = reply.find("ok");
        // The type is tested first because `get<bool>` throws on any other type.
        if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
            const auto data = reply.find("data");
            return data == reply.end() ? nlohmann::ordered_json() : *data;
        }
        const auto error = reply.find("error");
        if (error != reply.end() && error->is_string()) return fail(address_error_message(error->get<std::string>()));
    }
    // This code is not in the table, so it yields the general text.
    return fail(address_error_message("unavailable"));
}

Result<void> check_address_hello(const nlohmann::ordered_json& data) {
    if (data.is_object()) {
        const auto protocol = data.find("protocol");
        // The number must be an integer: 1 passes, while 1.0 and "1" are refused.
        if (protocol != data.end() && protocol->is_number_integer() && protocol->get<std::int64_t>() == 1) return {};
    }
    return fail(std::string(address_unavailable_text));
}

Result<void> check_address_login(const nlohmann::ordered_json& data, std::string_view owner_id) {
    if (data.is_object()) {
        const auto owner = data.find("owner_uuid");
        // Compared as text, so the service has to answer with the undashed lower-case form; a
        // dashed spelling of the same id fails.
        if (owner != data.end() && owner->is_string() && owner->get<std::string>() == owner_id) return {};
    }
    return fail(std::string(address_login_failed_text));
}

// nlohmann::json (not ordered_json) keeps its keys sorted, as the service expects them.
std::string address_login_message(std::string_view server_id, std::string_view username) {
    return nlohmann::json{{"server_id", server_id}, {"username", username}}.dump();
}

// `name` is sent even when empty, so a fetch starts with {"name":"","op":"get". `dump` throws if a
// string is not valid UTF-8.
std::string address_request_message(std::string_view op, std::string_view server_id, std::string_view name) {
    return nlohmann::json{{"name", name}, {"op", op}, {"server_id", server_id}}.dump();
}

}  // namespace ruvo::hosting
