/*
 * Builds the default settings record and converts settings to and from JSON, using the field table
 * in the header for both directions.
 */
#include "settings/settings.hpp"

#include "settings/system_info.hpp"

namespace ruvo::settings {

Settings default_settings() {
    Settings settings;
    // The member initialiser leaves 0 here, so a plain Settings{} is not a usable default.
    settings.ram_gb = system_info().recommended_ram_gb;
    return settings;
}

Result<Settings> read_settings(std::string_view text) { return json::read_text<Settings>(text); }

Result<Settings> settings_from_json_value(const nlohmann::ordered_json& value) {
    return json::read_value<Settings>(value);
}

std::string serialize_settings(const Settings& settings) { return json::write_record_compact(settings); }

nlohmann::ordered_json settings_to_json_value(const Settings& settings) { return json::to_json_value(settings); }

std::string settings_file_text(const Settings& settings) { return json::write_record_pretty(settings); }

}  // namespace ruvo::settings
