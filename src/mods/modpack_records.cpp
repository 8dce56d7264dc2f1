/*
 * Converts modpack records to and from JSON, with the records' field lists as the single source of
 * keys and defaults.
 */
#include "mods/modpack_records.hpp"

namespace ruvo::mods {

std::string mods_store_file_text(const ModsStore& store) { return json::write_record_pretty(store); }
std::string mods_store_compact_text(const ModsStore& store) { return json::write_record_compact(store); }
std::string modpack_compact_text(const Modpack& modpack) { return json::write_record_compact(modpack); }

Result<ModsStore> read_mods_store_value(const nlohmann::ordered_json& value) {
    return json::read_value<ModsStore>(value);
}

Result<Modpack> read_modpack_text(std::string_view text) { return json::read_text<Modpack>(text); }

// Builds the generic object first, then replaces "mods" with entries converted one by one.
// Assigning to a key that exists keeps its place, so the key order holds.
nlohmann::ordered_json modpack_to_json_value(const Modpack& modpack) {
    nlohmann::ordered_json value = json::to_json_value(modpack);
    auto mods = nlohmann::ordered_json::array();
    for (const ModEntry& entry : modpack.mods) mods.push_back(mod_entry_to_json_value(entry));
    value["mods"] = std::move(mods);
    return value;
}

}  // namespace ruvo::mods
