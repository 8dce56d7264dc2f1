/*
 * Checks the two parts of a player's identity. An id is rebuilt in a single form, so that equal
 * ids are equal as text, while a name is only accepted or refused.
 */
#include "server/files/player.hpp"

#include <algorithm>
#include <array>

#include "core/text/utf8.hpp"

namespace ruvo::server {

namespace {

constexpr bool is_profile_id_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Result<std::string> normalize_player_uuid(std::string_view uuid) {
    std::string digits;
    digits.reserve(32);
    for (const char c : uuid) {
        if (c == '-') continue;
        // The size is tested before the digit is added, so a 33rd digit fails at once.
        if (!is_profile_id_digit(c) || digits.size() == 32) return fail(std::string(invalid_profile_id_text));
        digits.push_back(c);
    }
    if (digits.size() != 32) return fail(std::string(invalid_profile_id_text));
    digits = core::to_lower_ascii(digits);
    // Hyphens go in front of the digits at these positions.
    constexpr std::array<std::size_t, 4> group_starts{20, 16, 12, 8};
    // Going from the back keeps the smaller positions right: a hyphen at 20 moves nothing before
    // it, so 16, 12 and 8 still count bare digits.
    for (const std::size_t at : group_starts) digits.insert(at, 1, '-');
    return digits;
}

bool is_valid_player_name(std::string_view name) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    return !name.empty() && name.size() <= 16 && std::ranges::all_of(name, allowed);
}

}  // namespace ruvo::server
