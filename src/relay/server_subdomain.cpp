/*
 * Checks the server's host name and its access token. An accepted name is a single label in front
 * of `play_domain_suffix` and comes back in lower case without a trailing dot; a token is only
 * checked, not changed.
 */
#include <algorithm>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "relay/relay_config.hpp"

namespace ruvo::relay {
namespace {

// The DNS limit for one label.
constexpr std::size_t max_label_length = 63;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_label_character(char c) {
    c = ascii_lower(c);
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool ends_with_suffix(std::string_view name) {
    if (name.size() < play_domain_suffix.size()) return false;
    const auto tail = name.substr(name.size() - play_domain_suffix.size());
    return std::ranges::equal(tail, play_domain_suffix, {}, ascii_lower);
}

}  // namespace

Result<std::string> normalize_server_subdomain(std::string_view name) {
    // A fully qualified name may end in the root's dot; one is removed so that the suffix can
    // match.
    if (name.ends_with('.')) name.remove_suffix(1);
    if (!ends_with_suffix(name)) return fail(fmt::format("Only *{} is allowed", play_domain_suffix));
    const std::string_view label = name.substr(0, name.size() - play_domain_suffix.size());
    // A dot is not a label character, so a label such as `a.b` is refused.
    const bool well_formed = !label.empty() && label.size() <= max_label_length && !label.starts_with('-') &&
                             !label.ends_with('-') && std::ranges::all_of(label, is_label_character);
    if (!well_formed) return fail("Invalid server subdomain");
    return core::to_lower_ascii(name);
}

Result<void> check_access_token(std::string_view token) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (token.size() != 64 || !std::ranges::all_of(token, hex))
        return fail("Token must contain 64 hexadecimal characters");
    return {};
}

}  // namespace ruvo::relay
