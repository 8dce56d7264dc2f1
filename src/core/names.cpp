/*
 * Judges names by pure text rules, without looking at the disk. Each of the two validators joins
 * the shared helpers with its own limits in one condition, so a refusal does not tell which rule
 * was broken. validate_server_path_names applies the stricter validator name by name and hands on
 * the first refusal.
 */
#include "core/names.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/text/split.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::core {
namespace {

bool is_forbidden_in_name(char32_t c) {
    constexpr std::u32string_view reserved = U"\"*/:<>?\\|";
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    return control || reserved.find(c) != std::u32string_view::npos;
}

// Bytes that do not decode as UTF-8 count as forbidden, which is how both validators refuse them.
bool has_forbidden_character(std::string_view name) {
    const auto scalars = decode_utf8(name);
    return !scalars || std::ranges::any_of(*scalars, is_forbidden_in_name);
}

bool ends_in_space_or_dot(std::string_view name) {
    return !name.empty() && (name.back() == ' ' || name.back() == '.');
}

// The part before the first full stop, compared with ASCII letters upper-cased.
bool is_windows_device_name(std::string_view name) {
    // "Nul.tar.gz" is compared as "nul"; without a full stop find gives npos and substr takes the
    // whole name.
    const std::string base = to_lower_ascii(name.substr(0, name.find('.')));
    constexpr std::array<std::string_view, 4> fixed{"con", "prn", "aux", "nul"};
    if (std::ranges::find(fixed, base) != fixed.end()) return true;
    const bool numbered = base.starts_with("com") || base.starts_with("lpt");
    // Exactly four bytes, so "com1" is a device name while "com" and "com10" are not; the size
    // test also keeps base[3] in range.
    return base.size() == 4 && numbered && base[3] >= '0' && base[3] <= '9';
}

}  // namespace

Result<void> validate_file_name(std::string_view name) {
    const bool unsafe = name.empty() || name.size() > max_file_name_bytes || name == "." || name == ".." ||
                        ends_in_space_or_dot(name) || has_forbidden_character(name);
    if (unsafe) return fail("Unsafe file name: " + std::string(name));
    return {};
}

bool is_safe_file_name(std::string_view name) { return validate_file_name(name).has_value(); }

Result<void> validate_server_file_name(std::string_view name) {
    // The empty test must stay ahead of front(), which has no defined result on an empty view.
    // Refusing a leading full stop covers "." and ".." too.
    const bool invalid = name.empty() || name.size() > 180 || name.front() == '.' ||
                         ends_in_space_or_dot(name) || has_forbidden_character(name) ||
                         is_windows_device_name(name);
    if (invalid) return fail("Invalid server file or folder name.");
    return {};
}

Result<void> validate_server_path_names(std::string_view relative) {
    for (const auto name : split_text(relative, '/'))
        if (auto valid = validate_server_file_name(name); !valid) return valid;
    return {};
}

}  // namespace ruvo::core
