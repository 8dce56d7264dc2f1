/*
 * Makes the bridge token and checks a request's headers against it. Origin, Host and Authorization
 * are looked at in turn, and the first that does not fit ends the check.
 */
#include "hosting/bridge_token.hpp"

#include <string_view>
#include <utility>

#include "core/random.hpp"
#include "social/lan_ipc.hpp"

namespace ruvo::hosting {

namespace {

constexpr std::string_view bearer_prefix = "Bearer ";

bool is_visible_ascii(std::string_view text) {
    // Tab is let through, and so is empty text.
    for (const unsigned char c : text)
        if ((c < 0x20 || c > 0x7E) && c != '\t') return false;
    return true;
}

// A header's first value, or empty when missing or not visible ASCII.
std::string visible_value(const core::http::Headers& headers, std::string_view name) {
    auto value = headers.get(name);
    // Empty stands for both missing and unusable; it equals no expected host and lacks the bearer
    // prefix, so the request is refused either way.
    if (!value || !is_visible_ascii(*value)) return {};
    return std::move(*value);
}

bool same_bytes_in_constant_time(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char differs = 0;
    // Differences are gathered without leaving the loop, so the time does not show where the first
    // wrong byte lies.
    for (std::size_t i = 0; i < given.size(); ++i)
        differs |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return differs == 0;
}

}  // namespace

const std::string& bridge_token() {
    // A function-local static is initialised once even when several threads ask at once.
    static const std::string token = core::random_hex_token();
    return token;
}

bool check_bridge_request_auth(const core::http::Headers& headers) {
    if (headers.contains("Origin")) return false;
    const auto expected_host = "127.0.0.1:" + std::to_string(social::lan_ipc_port());
    if (visible_value(headers, "Host") != expected_host) return false;
    const auto authorization = visible_value(headers, "Authorization");
    // Case and the single space count: "bearer " is refused.
    if (!authorization.starts_with(bearer_prefix)) return false;
    return same_bytes_in_constant_time(std::string_view(authorization).substr(bearer_prefix.size()), bridge_token());
}

}  // namespace ruvo::hosting
