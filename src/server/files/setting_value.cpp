/*
 * Decides whether a text fits a schema entry by sending it to the check for the entry's kind. The
 * checks return plain yes or no, and check_schema_value turns a no into the message with the
 * entry's label. Game rules pass through one extra test first and then share the same path.
 */
#include "server/files/setting_value.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace ruvo::server {

namespace {

bool valid_number(const SchemaEntry& entry, std::string_view value) {
    std::string_view digits = value;
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    // Testing the digits after one sign is removed refuses "", "-", "+-8" and " 8" before any
    // conversion.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // from_chars reads a minus sign but not a plus sign.
    const std::string_view signed_digits = value.starts_with('-') ? value : digits;
    std::int64_t number = 0;
    const auto [end, error] =
        std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), number);
    // A number too large for 64 bits arrives here as an error, so it is refused rather than
    // wrapped.
    if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) return false;
    return number >= entry.min && number <= entry.max;
}

bool valid_text(const SchemaEntry& entry, std::string_view value) {
    const auto scalars = core::decode_utf8(value);
    // A negative max is raised to 0 before the cast, which would otherwise turn it into a huge
    // limit; then only the empty text passes. Length counts code points, not bytes.
    if (!scalars || scalars->size() > static_cast<std::uint64_t>(std::max<std::int64_t>(entry.max, 0))) return false;
    return std::none_of(scalars->begin(), scalars->end(),
                        [](char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); });
}

bool valid_value(const SchemaEntry& entry, std::string_view value) {
    if (entry.kind == "boolean") return value == "true" || value == "false";
    if (entry.kind == "number") return valid_number(entry, value);
    if (entry.kind == "select") return std::find(entry.options.begin(), entry.options.end(), value) != entry.options.end();
    if (entry.kind == "text") return valid_text(entry, value);
    // An unknown kind accepts no value.
    return false;
}

}  // namespace

Result<void> check_schema_value(const SchemaEntry& entry, std::string_view value) {
    if (!valid_value(entry, value)) return fail(fmt::format("Invalid value for {}.", entry.label));
    return {};
}

Result<void> check_game_rule_value(const SchemaEntry& entry, std::string_view value) {
    if (entry.kind == "number" && value.starts_with('+')) return fail(fmt::format("Invalid value for {}.", entry.label));
    return check_schema_value(entry, value);
}

}  // namespace ruvo::server
