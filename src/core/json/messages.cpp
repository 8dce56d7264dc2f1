/*
 * Builds error texts in two layers. The describe functions word the value that was found, and the
 * `_text` functions set such a part, a key or a length into a whole sentence. Nothing here knows
 * about positions or reports an error; callers pass the finished string to their source's fail().
 * Unknown fields and unknown variants share one helper, so their wording stays alike.
 */
#include "core/json/messages.hpp"

#include <charconv>

#include <fmt/format.h>

namespace ruvo::json::detail {
namespace {

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names) {
    // The list is not empty here, since unknown_text answers the empty case itself; three names or
    // more fall through to the loop.
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += fmt::format("`{}`", names[i]);
    }
    return text;
}

std::string unknown_text(std::string_view what, std::string_view name,
                         std::span<const std::string_view> known, std::string_view none) {
    // `none` is the plural noun for an empty list: "unknown field `x`, there are no fields".
    if (known.empty()) return fmt::format("unknown {} `{}`, there are no {}", what, name, none);
    return fmt::format("unknown {} `{}`, expected {}", what, name, expected_names(known));
}

}  // namespace

std::string format_double(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    // Digits and a sign alone would read as an integer, so 3 becomes "3.0". Text with a point, an
    // exponent or letters stays as it is: "0.5", "1e+20", "inf".
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string describe_number(const Number& number) {
    switch (number.type) {
    case Number::Type::unsigned_integer: return fmt::format("integer `{}`", number.unsigned_value);
    case Number::Type::negative_integer: return fmt::format("integer `{}`", number.negative_value);
    // Leaves the switch for the return below, which words the floating-point case.
    case Number::Type::floating_point: break;
    }
    return fmt::format("floating point `{}`", format_double(number.floating_value));
}

std::string describe_string(std::string_view text) {
    std::string out = "string \"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value_text(const Number& number, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_number(number), expected);
}

std::string invalid_length_text(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field_text(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field_text(std::string_view key) {
    return fmt::format("duplicate field `{}`", key);
}

std::string unknown_field_text(std::string_view key, std::span<const std::string_view> known) {
    return unknown_text("field", key, known, "fields");
}

std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> known) {
    return unknown_text("variant", name, known, "variants");
}

}  // namespace ruvo::json::detail
