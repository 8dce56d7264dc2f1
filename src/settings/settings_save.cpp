/*
 * Turns a record from the front end into the one to be stored. Numbers out of range are clamped
 * and unknown words replaced by a fallback, so no value makes a save fail here. settings_to_store
 * works on its own copy of the incoming record and looks at the stored one only for what a save
 * must not lose.
 */
#include "settings/settings_save.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"
#include "settings/app_icon.hpp"
#include "settings/transfer_file.hpp"

namespace ruvo::settings {

namespace {

constexpr std::uint32_t min_ram_gb = 2;
constexpr std::int32_t max_accent_shift = 100;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The upper bound is itself raised to 2, so a machine maximum of 1 still gives 2. With a maximum
// of 8, 12 becomes 8 and 0 becomes 2.
std::uint32_t clamp_ram(std::uint32_t incoming, std::uint32_t max_ram_gb) {
    if (incoming < min_ram_gb) return min_ram_gb;
    return std::min(incoming, std::max(max_ram_gb, min_ram_gb));
}

}  // namespace

std::string normalize_glass_style(std::string_view style) {
    return style == "solid" || style == "liquid" ? std::string(style) : "frosted";
}

std::string normalize_solid_color(std::string_view color) {
    // The length is tested first, so front() is not reached on empty text.
    const bool well_formed = color.size() == 7 && color.front() == '#' &&
                             std::all_of(color.begin() + 1, color.end(), is_hex_digit);
    return well_formed ? core::to_lower_ascii(color) : "#1d1f23";
}

std::optional<std::string> normalize_accent_override(const std::optional<std::string>& accent) {
    if (!accent) return std::nullopt;
    // Trimmed and lower-cased before comparing, so " White " gives "#ffffff".
    const std::string value = core::to_lower_unicode(core::trim_white_space(*accent));
    if (value == "black" || value == "#000000") return "#000000";
    if (value == "white" || value == "#ffffff") return "#ffffff";
    return std::nullopt;
}

Settings settings_to_store(const Settings& current, Settings incoming, std::uint32_t max_ram_gb) {
    // Only a short name. The return names `incoming`, which is moved out; returning `s` would copy
    // the record.
    Settings& s = incoming;
    s.ram_gb = clamp_ram(s.ram_gb, max_ram_gb);
    // A record without a version keeps the stored one, so a save cannot clear it.
    if (!s.selected_version) s.selected_version = current.selected_version;
    s.app_icon = normalize_app_icon(s.app_icon);
    s.glass_style = normalize_glass_style(s.glass_style);
    s.solid_color = normalize_solid_color(s.solid_color);
    s.background_accent_shift = std::clamp(s.background_accent_shift, -max_accent_shift, max_accent_shift);
    s.background_accent_override = normalize_accent_override(s.background_accent_override);
    // The larger revision wins: an incoming 0 over a stored 1 would make the next load run the
    // preset migration again.
    s.background_preset_revision = std::max(current.background_preset_revision, s.background_preset_revision);
    for (auto* set : {&s.background_slideshow_groups.default_set, &s.background_slideshow_groups.reactive_set,
                      &s.background_slideshow_groups.custom_set}) {
        normalize_slideshow_group_set(*set);
    }
    s.background_video_enabled = s.background_mode == "default";
    s.ruvoui_language = ruvoui_language(s.ruvoui_language);
    return incoming;
}

}  // namespace ruvo::settings
