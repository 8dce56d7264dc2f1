#pragma once
// What save_settings stores of a record the front end sent: its values, kept within the ranges
// and forms the rest of the launcher relies on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace ruvo::settings {

// The incoming record with every rule of the save path applied; `current` is the stored record
// (for selected_version and the preset revision), `max_ram_gb` the machine's largest heap.
Settings settings_to_store(const Settings& current, Settings incoming, std::uint32_t max_ram_gb);

// "solid" and "liquid" stay (case matters); anything else is "frosted".
std::string normalize_glass_style(std::string_view style);
// "#" and six hexadecimal digits, lower-cased; anything else is "#1d1f23".
std::string normalize_solid_color(std::string_view color);
// Black and white only: "#000000" or "#ffffff" (also from "black" and "white"), else nothing.
std::optional<std::string> normalize_accent_override(const std::optional<std::string>& accent);

}  // namespace ruvo::settings
